// The Windows calls the desktop helpers make, one function each, so that a
// test under Wine can put recorders in place of the system's and check
// what was asked, in order. Only the Windows files use it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace wincalls {
struct Table {
  // SetThreadExecutionState: the new state flags; the previous ones, 0 on failure.
  std::function<uint32_t(uint32_t)> setThreadExecutionState;
  // FlashWindowEx on the window (an HWND) with the FLASHW_ flags, flashing until stopped.
  std::function<bool(void* window, uint32_t flags)> flashWindowEx;
  // The taskbar's list (an ITaskbarList3, made and initialised for the
  // calling thread); null when there is none. The last copy releases it.
  std::function<std::shared_ptr<void>()> taskbarList;
  // Its SetProgressState for the window with the TBPF_ flags, and its
  // SetProgressValue (done out of total); whether the taskbar took them.
  std::function<bool(void* list, void* window, uint32_t flags)> setProgressState;
  std::function<bool(void* list, void* window, uint64_t done, uint64_t total)> setProgressValue;
};

// The calls in use: the system's own until a test replaces them.
Table& table();
}  // namespace wincalls
