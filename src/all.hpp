// The built-in catalog of projects for the all-games mode.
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
