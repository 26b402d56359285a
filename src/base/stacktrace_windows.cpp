#include <windows.h>

#include <cstdio>

#include "fatal.hpp"

// Addresses only: symbol names would need the debug-help library and the
// program's symbols, which a release build does not ship.
std::string stackTrace() {
  void* frames[64];
  USHORT n = CaptureStackBackTrace(0, 64, frames, nullptr);
  std::string trace;
  for (USHORT i = 0; i < n; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "  %p\n", frames[i]);
    trace += line;
  }
  return trace;
}
