/*
 * Decodes four characters at a time into up to three bytes, stopping at padding or the first bad
 * character.
 */
#include "base64.hpp"

std::string decodeBase64Prefix(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  for (size_t at = 0; at + 4 <= text.size(); at += 4) {
    auto group = text.substr(at, 4);
    // "xx==" and "xxx=" end the text with one or two bytes.
    size_t padding = group.ends_with("==") ? 2 : group.ends_with('=') ? 1 : 0;
    // "TWE=" has values 19, 22 and 4, giving 0x4D6100; with one padding character the top two
    // bytes, "Ma", are written.
    unsigned bits = 0;
    for (size_t i = 0; i < 4 - padding; ++i) {
      int v = value(group[i]);
      // Nothing of this group has been written yet, so it is dropped whole.
      if (v < 0) return out;
      bits |= static_cast<unsigned>(v) << (18 - 6 * i);
    }
    for (size_t i = 0; i < 3 - padding; ++i) out += static_cast<char>((bits >> (16 - 8 * i)) & 0xFF);
    if (padding) return out;
  }
  return out;
}
