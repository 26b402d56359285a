// The taskbar button of the UI thread's window flashes until the window is
// activated (FLASHW_TIMERNOFG); activating it is what a click would do, so
// clicked is not needed here, and no task waits for anything.
#include <windows.h>

#include "notify.hpp"
#include "wincalls.hpp"

namespace {
BOOL CALLBACK firstVisible(HWND window, LPARAM found) {
  if (!IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The window that the calling (UI) thread shows; nullptr when none.
HWND threadWindow() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), firstVisible, reinterpret_cast<LPARAM>(&found));
  return found;
}
}  // namespace

std::shared_ptr<Told> tellRunEnded(const std::string&, const std::string&, std::function<void()>,
                                   const std::shared_ptr<Told>&) {
  if (HWND window = threadWindow()) wincalls::table().flashWindowEx(window, FLASHW_ALL | FLASHW_TIMERNOFG);
  return std::make_shared<Told>();
}
