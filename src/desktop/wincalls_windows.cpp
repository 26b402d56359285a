#include <windows.h>

#include "wincalls.hpp"

namespace wincalls {
Table& table() {
  static Table calls{
      .setThreadExecutionState = [](uint32_t flags) -> uint32_t { return SetThreadExecutionState(flags); },
      .flashWindowEx =
          [](void* window, uint32_t flags) {
            FLASHWINFO info{.cbSize = sizeof(FLASHWINFO), .hwnd = static_cast<HWND>(window), .dwFlags = flags,
                            .uCount = 0, .dwTimeout = 0};
            return FlashWindowEx(&info) != 0;
          },
  };
  return calls;
}
}  // namespace wincalls
