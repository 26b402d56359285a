#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <string_view>

#include "platform/display.hpp"

namespace platform {
bool displayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

void useUtf8Locale() {
  // Only LC_CTYPE: numbers and dates keep the C rules the program's texts assume.
  if (std::setlocale(LC_CTYPE, "") && std::string_view(nl_langinfo(CODESET)) == "UTF-8") return;
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

namespace {
// Xlib's calls, from the library SDL has already loaded; null where there is none.
struct Xlib {
  decltype(&XInternAtom) internAtom = nullptr;
  decltype(&XChangeProperty) changeProperty = nullptr;
  decltype(&XFlush) flush = nullptr;
};

const Xlib& xlib() {
  static const Xlib calls = [] {
    Xlib x;
    if (void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) {
      x.internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(lib, "XInternAtom"));
      x.changeProperty = reinterpret_cast<decltype(&XChangeProperty)>(dlsym(lib, "XChangeProperty"));
      x.flush = reinterpret_cast<decltype(&XFlush)>(dlsym(lib, "XFlush"));
    }
    return x;
  }();
  return calls;
}
}  // namespace

void writeUtf8WmName(SDL_Window* window, const std::string& title) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const Xlib& x = xlib();
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !x.internAtom ||
      !x.changeProperty || !x.flush)
    return;
  Display* d = info.info.x11.display;
  x.changeProperty(d, info.info.x11.window, x.internAtom(d, "WM_NAME", False), x.internAtom(d, "UTF8_STRING", False),
                   8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                   static_cast<int>(title.size()));
  x.flush(d);
}
}  // namespace platform
