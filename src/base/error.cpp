/*
 * Builds errors from errno values and searches the chain of causes, outermost first.
 */
#include "error.hpp"

#include <cerrno>
#include <system_error>

Error sysError(std::string_view op, std::string_view path, int err) {
  std::string text;
  text.append(op);
  if (!path.empty()) text.append(" ").append(path);
  text.append(": ").append(std::generic_category().message(err));
  Error e(std::move(text));
  // Only ENOSPC sets the flag.
  e.diskFull = err == ENOSPC;
  e.path = path;
  return e;
}

bool diskFull(const Error& e) {
  // wrap() leaves the flag on the inner error, so the outer one alone would not tell.
  for (const Error* at = &e; at; at = at->cause.get())
    if (at->diskFull) return true;
  return false;
}

const Error* wordedForPlayer(const Error& e) {
  for (const Error* at = &e; at; at = at->cause.get())
    if (!at->shown.empty()) return at;
  return nullptr;
}

std::string shownToPlayer(const Error& e) {
  const Error* worded = wordedForPlayer(e);
  return worded ? worded->shown : e.message;
}
