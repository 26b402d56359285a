// The Windows calls the desktop helpers make, one function each, so that a
// test under Wine can put recorders in place of the system's and check
// what was asked, in order. Only the Windows files use it.
#pragma once

#include <cstdint>
#include <functional>

namespace wincalls {
struct Table {
  // SetThreadExecutionState: the new state flags; the previous ones, 0 on failure.
  std::function<uint32_t(uint32_t)> setThreadExecutionState;
  // FlashWindowEx on the window (an HWND) with the FLASHW_ flags, flashing until stopped.
  std::function<bool(void* window, uint32_t flags)> flashWindowEx;
};

// The calls in use: the system's own until a test replaces them.
Table& table();
}  // namespace wincalls
