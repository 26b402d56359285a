// Pieces of the console runner that both systems' branches share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace term {

// The environment entries of base with each entry of extra in place of an
// entry of the same name (names compared without case on Windows).
std::vector<std::string> mergeEnv(std::vector<std::string> base,
                                  const std::vector<std::string>& extra, bool caseless);

// The items of a list such as PATH, in order, empty ones included.
std::vector<std::string> splitList(std::string_view list, char separator);

// The error of a utility program that ended with an exit code other than 0.
Error exitError(const std::string& name, int64_t code);

}  // namespace term
