#include <cstdio>

#include "alert.hpp"
#include "base/i18n.hpp"
#include "platform/display.hpp"
#include "platform/messagebox.hpp"

void alert(const std::string& text) {
  // Without a display a message box cannot be shown, and trying must never
  // block a headless run: standard error is all there is.
  // TRANSLATORS: the error box's title, the program's name.
  if (platform::displayNamed() && platform::showErrorBox(i18n::tr("trelkin installer"), text)) return;
  std::fputs((text + "\n").c_str(), stderr);
}
