// The built-in catalog of projects for the all-games mode: decoding, the
// picker's platform tabs, the built marks and the picker's state. The
// decoding can be tested and fuzzed on bytes alone; the picker's moves that
// change the window live in app/picking.cpp and its screen in ui/pick.cpp.
#pragma once

#include <cstdint>
#include <optional>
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

// The all-games picker: the catalog, what the list shows and where, and the
// latest pick. The focus is a place in the shown list, not a catalog row:
// the list is what the keys walk through.
struct pickerState {
  std::optional<std::vector<entry>> games;  // set only in the all-games mode
  std::vector<bool> isBuilt;
  std::string plat;
  double scroll = 0;
  int64_t picking = 0;
  std::string ref;        // the picked project's release tag; empty: the build-time commit
  std::string filter;     // typed while the picker shows; only games whose names hold it are shown
  int64_t gameFocus = -1; // the focused game's place in the shown list; -1 for none
  struct listPlace {
    double scroll = 0;
    int64_t gameFocus = -1;
  } unfiltered;           // where the list was before the filter was typed, given back when it is cleared

  // Marks each game built or not, from its saved state.
  void markBuilt();
  // Replaces the filter: the first match takes the focus at the top of the
  // list; an empty filter gives back the place the list had before.
  void setFilter(std::string typed);
  // Shows the rows of one platform (empty: all) from the top.
  void showPlatform(const std::string& value);
  // What a build fetches as its first source's ref and records as built:
  // the picked release tag, else the build-time commit.
  std::string revision() const;
};

struct releaseManifest;
// The newest release of repo with its manifest. The manifest's repo names
// the state file and the project folder, so one that could reach outside
// them is refused like any other failed download. Blocks.
Result<releaseManifest> fetchProject(const std::string& repo);
