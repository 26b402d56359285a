#include <windows.h>

#include "alert.hpp"
#include "base/i18n.hpp"
#include "base/winstr.hpp"

void alert(const std::string& text) {
  // MB_ICONERROR | MB_OK, no owner window.
  // TRANSLATORS: the error box's title, the program's name.
  MessageBoxW(nullptr, widen(text).c_str(), widen(i18n::tr("trelkin installer")).c_str(), 0x10);
}
