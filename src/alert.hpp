// The error box that fatal shows (handed to it with setAlert at start-up).
#pragma once

#include <string>

// Shows text in a modal error box and returns when it is dismissed; without
// a display it writes the text to standard error instead.
void alert(const std::string& text);
