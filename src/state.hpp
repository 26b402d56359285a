// The saved per-project state.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct state {
  std::string Root;   // the build root
  std::string Game;   // the user's game copy; empty when none is known
  std::string Built;  // the revision of the last successful build
  // Ticked choice ids in ticking order; nullopt is written as null (never
  // ticked or cleared), an empty list as [].
  std::optional<std::vector<std::string>> Picked;
};
