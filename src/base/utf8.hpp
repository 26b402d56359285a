// UTF-8 sequence checks shared by the output cleaning and the line model,
// and the split into user-perceived characters shared by the drawing kit
// and the picker's filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How many bytes the UTF-8 sequence led by b has; 0 when b leads none of
// two bytes or more (ASCII, a continuation byte or a byte never valid).
inline size_t utf8Length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether seq, a lead byte and at most the bytes its sequence needs, can
// still be (or is) a valid character: no overlong form, surrogate or code
// point beyond U+10FFFF.
inline bool utf8ValidSoFar(std::string_view seq) {
  auto lead = static_cast<unsigned char>(seq[0]);
  for (size_t i = 1; i < seq.size(); ++i) {
    auto b = static_cast<unsigned char>(seq[i]);
    unsigned char lo = 0x80, hi = 0xBF;
    if (i == 1 && lead == 0xE0) lo = 0xA0;
    if (i == 1 && lead == 0xED) hi = 0x9F;
    if (i == 1 && lead == 0xF0) lo = 0x90;
    if (i == 1 && lead == 0xF4) hi = 0x8F;
    if (b < lo || b > hi) return false;
  }
  return true;
}

// s with each byte that begins no valid sequence replaced by U+FFFD. Text
// bound for D-Bus goes through it (libdbus aborts the process on invalid
// UTF-8) and so does a path shown on screen, since a Linux file name may
// hold any byte.
std::string validUtf8(std::string_view s);

// One user-perceived character: a grapheme cluster (bytes begin to end) and
// its first code point.
struct Grapheme {
  size_t begin, end;
  int32_t first;
};

// The grapheme clusters of s in order. A malformed byte is a cluster of its own.
std::vector<Grapheme> graphemes(std::string_view s);

// Whether the code point is white space in Unicode's sense (its White_Space
// property): ASCII's, the no-break and ideographic spaces, the line and
// paragraph separators and the other spaces of the Zs category.
bool whiteSpace(int32_t cp);
// s without white space in that sense at either end; a malformed byte is
// not white space.
std::string_view trimBlank(std::string_view s);
