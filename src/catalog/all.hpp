// The built-in catalog of projects for the all-games mode: decoding, the
// picker's platform tabs and the built marks. Free of App, so the decoding
// can be tested and fuzzed on bytes alone; the picker's operations on App
// live in all.cpp and its screen in ui/pick.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

struct entry {
  std::string Repo;      // owner/name
  std::string Title;
  std::string Platform;  // the system the game first ran on
};

// Decodes a catalog document: an array of rows.
Result<std::vector<entry>> loadCatalog(std::string_view json);

// The platform labels, most rows first; labels with equal counts keep the
// order in which they first appear.
std::vector<std::string> platforms(const std::vector<entry>& games);

// Whether the saved state of repo's project records a finished build. It
// reads the state file where builds save it; a missing or unreadable file
// counts as never built.
bool built(std::string_view repo);

// s made comparable for the picker's filter: compatibility decomposition,
// case folding and accents stripped, so "Skärvik", "SKARVIK" and
// "ｓｋａｒｖｉｋ" fold alike. Text that is not UTF-8 stays as it is.
std::string folded(std::string_view s);

// The rows the picker shows for a platform (empty: every platform) and a
// typed filter (empty: no filter), as catalog indices in catalog order. A
// row matches the filter when its folded title holds the folded filter.
std::vector<size_t> shownRows(const std::vector<entry>& games, std::string_view platform, std::string_view filter);

// The picker's tabs: one for every row (value empty), then one per platform
// in the order of platforms, each with the number of its rows that match
// the filter.
struct tab {
  std::string value;
  size_t matches = 0;
};
std::vector<tab> tabsOf(const std::vector<entry>& games, std::string_view filter);

// s without its last user-perceived character (a grapheme cluster: a
// letter with its accents, a flag, a joined emoji).
std::string withoutLastCharacter(std::string_view s);
