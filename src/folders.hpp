// Choosing folders in the system's folder dialog (App::pickFolder,
// chooseGame and chooseRoot, in app.hpp).
#pragma once

#include <string>
#include <string_view>

// Runs the system's folder dialog with the title to its end: the chosen
// folder as the dialog gave it, or empty text when the user cancelled or
// no dialog could be shown. Blocks; never on the UI thread.
std::string folderDialog(const std::string& title);

// Standard base64 with padding; at the first character that does not belong
// (or an unfinished last group) decoding stops and what was decoded is kept.
std::string decodeBase64Prefix(std::string_view text);
