// A modal error message box through the window library.
#pragma once

#include <string>

namespace platform {
// Shows the box and blocks until it is dismissed; false when it could not be shown.
bool showErrorBox(const std::string& title, const std::string& text);
}
