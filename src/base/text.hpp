// Small text helpers that treat only ASCII specially: comparing ignoring the
// case of letters (JSON keys, launcher extensions, requirement alternatives)
// and trimming white space (HTTP status lines, step lines). Other bytes are
// left as they are, whatever the C library's locale says about them.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equalFold(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

inline bool asciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// s without white space at either end.
inline std::string_view trim(std::string_view s) {
  while (!s.empty() && asciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && asciiSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The parts with sep between each two.
inline std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out.append(i ? sep : "").append(parts[i]);
  return out;
}
