/*
 * Supplies the base addresses, read from the environment on every call, along with the starting
 * revision and the platform flag.
 */
#include "buildinfo.hpp"

#include <cstdlib>

std::string commit{buildinfo::defaultCommit};

namespace buildinfo {
namespace {
std::string baseFrom(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);
  // A variable set to nothing counts as unset; trailing slashes are then stripped from either
  // source.
  std::string base = value && *value ? value : std::string(fallback);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}
}  // namespace

std::string webBase() { return baseFrom("TRELKIN_WEB_HOST", webHost); }
std::string apiBase() { return baseFrom("TRELKIN_API_HOST", apiHost); }
std::string rawBase() { return baseFrom("TRELKIN_RAW_HOST", rawHost); }
}  // namespace buildinfo

#ifdef _WIN32
const bool windows = true;
#else
const bool windows = false;
#endif
