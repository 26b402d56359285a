// The Windows shell's "open": a file, a folder or an address handed to the
// handler the user has chosen for it. Windows only.
#pragma once

#include <string>

#include "base/error.hpp"

// Opens p with the working folder dir (none when empty). Blocks until the
// shell has handed p over; the started program is not waited for.
Result<> shellOpen(const std::string& p, const std::string& dir);
