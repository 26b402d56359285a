#include <cstdio>

#include "alert.hpp"
#include "platform/display.hpp"
#include "platform/messagebox.hpp"

void alert(const std::string& text) {
  // Without a display a message box cannot be shown, and trying must never
  // block a headless run: standard error is all there is.
  if (platform::displayNamed() && platform::showErrorBox("trelkin installer", text)) return;
  std::fputs((text + "\n").c_str(), stderr);
}
