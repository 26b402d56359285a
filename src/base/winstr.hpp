// UTF-8 <-> UTF-16 conversion and error texts for the Windows branches.
#pragma once

#include <string>
#include <string_view>

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// The message of GetLastError(), e.g. "The system cannot find the file specified."
std::string lastErrorText();
std::string errorText(unsigned long code);
// A code as the system's tools print it, e.g. "0x80070005".
std::string hexCode(unsigned long code);
