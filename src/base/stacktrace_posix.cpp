/*
 * Lists up to 64 return addresses, one indented line each, with "?" when backtrace_symbols returns
 * null.
 */
#include <execinfo.h>

#include <cstdlib>

#include "fatal.hpp"

std::string stackTrace() {
  void* frames[64];
  int n = backtrace(frames, 64);
  char** names = backtrace_symbols(frames, n);
  std::string trace;
  for (int i = 0; i < n; ++i) trace += std::string("  ") + (names ? names[i] : "?") + "\n";
  std::free(names);
  return trace;
}
