// The built-in catalog of projects for the all-games mode: decoding, the
// picker's platform tabs and the built marks. Free of App, so the decoding
// can be tested and fuzzed on bytes alone; the picker's operations on App
// live in all.cpp and its screen in ui/pick.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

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
