// A colour of four 8-bit channels.
#pragma once

#include <cstdint>

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Color&) const = default;
};

// The colour of a 0xRRGGBB number, fully opaque; bits above 23 are ignored.
constexpr Color rgb(uint32_t v) {
  return Color{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 255};
}
