// Listing a folder's names with the system's own calls: cheaper per entry
// than std::filesystem's iterator, which builds a full path for every name.
// The game check lists folders several times per frame.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Calls fn with each name in the folder except "." and "..", in the system's
// order, until fn returns true; the result tells whether it did. A folder
// that cannot be listed has no names.
bool forEachName(const std::string& dir, const std::function<bool(std::string_view)>& fn);
