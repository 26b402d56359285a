/*
 * Joins operation, path and errno text; an empty path leaves no stray space.
 */
#include "error.hpp"

#include <system_error>

Error sysError(std::string_view op, std::string_view path, int err) {
  std::string text(op);
  if (!path.empty()) text += " " + std::string(path);
  return Error(text + ": " + std::generic_category().message(err));
}
