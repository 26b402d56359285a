#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/bus.hpp"
#include "base/sys.hpp"
#include "platform/display.hpp"

namespace platform {
bool displayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

VideoBusAddress::VideoBusAddress() {
  if (!sys::getEnv("DBUS_SESSION_BUS_ADDRESS").empty()) return;
  std::string address = bus::sessionAddress();
  set_ = ::setenv("DBUS_SESSION_BUS_ADDRESS", address.empty() ? "unix:path=/dev/null" : address.c_str(), 1) == 0;
}

VideoBusAddress::~VideoBusAddress() {
  if (set_) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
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

// The X11 window SDL made, or nullopt under another window system or without Xlib.
struct X11Window {
  Display* display;
  ::Window window;
};
std::optional<X11Window> x11Of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const Xlib& x = xlib();
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !x.internAtom ||
      !x.changeProperty || !x.flush)
    return std::nullopt;
  return X11Window{info.info.x11.display, info.info.x11.window};
}

void writeProperty(const X11Window& w, const char* name, const char* type, std::string_view value) {
  const Xlib& x = xlib();
  x.changeProperty(w.display, w.window, x.internAtom(w.display, name, False), x.internAtom(w.display, type, False), 8,
                   PropModeReplace, reinterpret_cast<const unsigned char*>(value.data()),
                   static_cast<int>(value.size()));
  x.flush(w.display);
}
}  // namespace

void writeUtf8WmName(SDL_Window* window, const std::string& title) {
  if (auto w = x11Of(window)) writeProperty(*w, "WM_NAME", "UTF8_STRING", title);
}

void prepareWindow(SDL_Window* window, const std::string& id) {
  // WM_CLASS holds the instance's name and the class's, each ending in NUL;
  // SDL sets both to the program's file name.
  auto w = x11Of(window);
  if (!w || id.empty()) return;
  std::string names = id + '\0' + id + '\0';
  writeProperty(*w, "WM_CLASS", "STRING", names);
}

void* taskbarButton(SDL_Window*) { return nullptr; }
unsigned taskbarButtonsMade() { return 0; }
void answerObjectQueries(std::function<intptr_t(void*, uintptr_t, intptr_t)>) {}
}  // namespace platform
