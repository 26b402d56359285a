// The desktop's scale under X11: Xft.dpi from the resource database that the
// desktop (GNOME, KDE, Xfce and the others) sets from its scaling setting.
// Xlib is loaded at run time, so the program still starts where there is no
// X11 at all.
#include <dlfcn.h>

#include "platform/scale.hpp"

namespace platform {
std::optional<double> desktopScale() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return std::nullopt;
  using Display = struct _XDisplay;
  auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto resources = reinterpret_cast<char* (*)(Display*)>(dlsym(x11, "XResourceManagerString"));
  auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  std::optional<double> scale;
  if (openDisplay && resources && closeDisplay) {
    if (Display* d = openDisplay(nullptr)) {
      // Owned by the display; read before it closes.
      if (const char* text = resources(d)) scale = xftScale(text);
      closeDisplay(d);
    }
  }
  // Xlib stays loaded: the window library uses it too.
  return scale;
}
}  // namespace platform
