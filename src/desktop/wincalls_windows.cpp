#include <windows.h>

#include "wincalls.hpp"

namespace wincalls {
Table& table() {
  static Table calls{
      .setThreadExecutionState = [](uint32_t flags) -> uint32_t { return SetThreadExecutionState(flags); },
  };
  return calls;
}
}  // namespace wincalls
