#include <windows.h>

#include "alert.hpp"
#include "base/winstr.hpp"

void alert(const std::string& text) {
  // MB_ICONERROR | MB_OK, no owner window.
  MessageBoxW(nullptr, widen(text).c_str(), L"trelkin installer", 0x10);
}
