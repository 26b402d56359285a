#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>
#include <commctrl.h>

#include "platform/display.hpp"

namespace platform {
// Windows always has its desktop, and the window library hands titles to
// it as UTF-16 whatever the locale says; there is no WM_NAME.
bool displayNamed() { return true; }
void useUtf8Locale() {}
void writeUtf8WmName(SDL_Window*, const std::string&) {}

namespace {
// The program's one window and how many times its taskbar button was made; both
// touched only on the UI thread, where the window's messages arrive.
HWND watched = nullptr;
unsigned buttonsMade = 0;
std::function<intptr_t(void*, uintptr_t, intptr_t)> objectQuery;

// A subclass sees every message of the window, sent ones too: SDL's own
// message hook sees only those posted to its queue, and the taskbar may
// send its "TaskbarButtonCreated", a screen reader its WM_GETOBJECT.
LRESULT CALLBACK watchMessages(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  static const UINT created = RegisterWindowMessageW(L"TaskbarButtonCreated");
  if (message == created) ++buttonsMade;
  if (message == WM_GETOBJECT && objectQuery)
    if (LRESULT answer = objectQuery(window, w, l)) return answer;
  return DefSubclassProc(window, message, w, l);
}
}  // namespace

// The class is the program's file name here; the taskbar groups by it.
void prepareWindow(SDL_Window* window, const std::string&) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return;
  if (SetWindowSubclass(info.info.win.window, watchMessages, 1, 0)) watched = info.info.win.window;
}

VideoBusAddress::VideoBusAddress() = default;
VideoBusAddress::~VideoBusAddress() = default;

void* taskbarButton(SDL_Window*) { return buttonsMade ? watched : nullptr; }
unsigned taskbarButtonsMade() { return buttonsMade; }

void answerObjectQueries(std::function<intptr_t(void*, uintptr_t, intptr_t)> query) { objectQuery = std::move(query); }
}  // namespace platform
