// Text for the user who started the program from a terminal: the flag
// list and the flag parser's errors.
#pragma once

#include <string>

// Writes text to standard error. A windowed Windows program has none unless
// it was redirected; started from cmd or PowerShell, the text then goes to
// the console of the parent instead. A redirected standard error is always
// the one written.
void printForUser(const std::string& text);
