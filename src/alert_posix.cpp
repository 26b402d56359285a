#include <cstdio>

#include "alert.hpp"
#include "platform/messagebox.hpp"
#include "base/sys.hpp"

void alert(const std::string& text) {
  // Without a display a message box cannot be shown, and trying must never
  // block a headless run: standard error is all there is.
  bool display = !sys::getEnv("DISPLAY").empty() || !sys::getEnv("WAYLAND_DISPLAY").empty();
  if (display && platform::showErrorBox("trelkin installer", text)) return;
  std::fputs((text + "\n").c_str(), stderr);
}
