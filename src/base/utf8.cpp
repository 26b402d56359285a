// Splitting UTF-8 text into grapheme clusters with utf8proc's rules, and
// white space in any script.
#include "utf8.hpp"

#include <utf8proc.h>

#include <algorithm>

// Each code point either opens a cluster or extends the last one's end: "e" followed by U+0301
// gives a single cluster of bytes 0 to 3.
std::vector<Grapheme> graphemes(std::string_view s) {
  std::vector<Grapheme> out;
  utf8proc_int32_t prev = -1, state = 0;
  for (size_t i = 0; i < s.size();) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    bool valid = n > 0;
    // A negative prev marks the start of the text or a malformed byte just before, so nothing
    // joins across it and out.back() below always exists.
    if (!valid || prev < 0 || utf8proc_grapheme_break_stateful(prev, cp, &state)) out.push_back({i, i, cp});
    i += valid ? static_cast<size_t>(n) : 1;
    out.back().end = i;
    prev = valid ? cp : -1;
  }
  return out;
}

std::string validUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n > 0) {
      out.append(s.substr(i, static_cast<size_t>(n)));
      i += static_cast<size_t>(n);
    } else {
      // One U+FFFD per byte, not per broken sequence: a lone E2 82 becomes two of them, 6 bytes.
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

bool whiteSpace(int32_t cp) {
  if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680) return true;
  return (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::string_view trimBlank(std::string_view s) {
  // Starting values that stay crossed, or equal for empty text, when no character is kept, which
  // gives the empty view at the end.
  size_t begin = s.size(), end = 0;
  for (size_t i = 0; i < s.size();) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    size_t next = i + (n > 0 ? static_cast<size_t>(n) : 1);
    if (n <= 0 || !whiteSpace(cp)) {
      // begin settles on the first kept character while end follows the last: " a b " ends with 1
      // and 4, giving "a b" with its inner space.
      begin = std::min(begin, i);
      end = next;
    }
    i = next;
  }
  return begin < end ? s.substr(begin, end - begin) : std::string_view();
}
