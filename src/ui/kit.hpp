// The drawing kit's palette and colour helpers; its drawing operations are
// operations of App (kit.cpp).
#pragma once

#include "base/color.hpp"

inline constexpr Color bg = rgb(0x10131a);
inline constexpr Color panel = rgb(0x1a1f2b);
inline constexpr Color edge = rgb(0x2a3142);
inline constexpr Color ink = rgb(0xe8eaf0);
inline constexpr Color dim = rgb(0x9aa3b5);
inline constexpr Color good = rgb(0x4cc38a);
inline constexpr Color warn = rgb(0xe5b450);
inline constexpr Color bad = rgb(0xff6b6b);
inline constexpr Color white = rgb(0xffffff);

// c with d added to each of R, G and B, clamped to 0..255; always opaque.
constexpr Color lighten(Color c, int d) {
  auto ch = [d](uint8_t v) { return static_cast<uint8_t>(v + d < 0 ? 0 : v + d > 255 ? 255 : v + d); };
  return Color{ch(c.r), ch(c.g), ch(c.b), 255};
}
