// Comparing texts ignoring the case of ASCII letters: JSON keys, launcher
// extensions and the alternatives of a requirement. Other bytes compare
// exactly, whatever the C library's locale says about them.
#pragma once

#include <algorithm>
#include <string_view>

inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equalFold(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}
