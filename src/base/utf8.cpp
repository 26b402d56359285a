// Splitting UTF-8 text into grapheme clusters with utf8proc's rules.
#include "utf8.hpp"

#include <utf8proc.h>

std::vector<Grapheme> graphemes(std::string_view s) {
  std::vector<Grapheme> out;
  utf8proc_int32_t prev = -1, state = 0;
  for (size_t i = 0; i < s.size();) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    bool valid = n > 0;
    if (!valid || prev < 0 || utf8proc_grapheme_break_stateful(prev, cp, &state)) out.push_back({i, i, cp});
    i += valid ? static_cast<size_t>(n) : 1;
    out.back().end = i;
    prev = valid ? cp : -1;
  }
  return out;
}
