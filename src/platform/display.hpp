// What the window system needs from the process before any window opens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct SDL_Window;

namespace platform {
// Whether the environment names a display to open a window on. Without one,
// probing the window systems only prints their complaints.
bool displayNamed();

// Makes the process's character type follow the user's locale, or UTF-8
// when that locale's encoding is another: the window library converts the
// window's title through it, and the title is UTF-8. Call before any thread
// starts.
void useUtf8Locale();

// While it lives, SDL's video start finds the session bus that
// bus::sessionAddress finds, or when there is none an address where nobody
// answers: left to itself, libdbus would launch a bus for SDL that outlives
// the program. The environment is as it was once it is gone, so the
// programs we start see the user's own. Make it while no other thread reads
// the environment. Elsewhere nothing.
class VideoBusAddress {
 public:
  VideoBusAddress();
  ~VideoBusAddress();
  VideoBusAddress(const VideoBusAddress&) = delete;
  VideoBusAddress& operator=(const VideoBusAddress&) = delete;

 private:
  bool set_ = false;  // the address was set here and is taken back
};

// On X11, writes the window's WM_NAME again as UTF8_STRING, as
// _NET_WM_NAME is: SDL writes it in the locale's own encoding (a type named
// "UTF-8" that desktops do not read). Elsewhere nothing.
void writeUtf8WmName(SDL_Window* window, const std::string& title);

// Call before the window shows. On X11 the window's class (WM_CLASS)
// becomes id, the desktop entry's id, which the entry names as its
// StartupWMClass, so a dock ties the window to the entry. On Windows the
// window starts watching for its taskbar button (taskbarButton).
void prepareWindow(SDL_Window* window, const std::string& id);

// Windows: the window (its HWND) once the taskbar has made its button and
// said so ("TaskbarButtonCreated"), from when the button takes progress;
// null before that and on other systems.
void* taskbarButton(SDL_Window* window);
// How many times the taskbar has made the button: Explorer makes it again,
// empty, each time it restarts. 0 on other systems.
unsigned taskbarButtonsMade();

// Windows: the window's WM_GETOBJECT goes to query first (see
// Callbacks::objectQuery); a nonzero answer is the window's. Elsewhere nothing.
void answerObjectQueries(std::function<intptr_t(void* window, uintptr_t w, intptr_t l)> query);
}  // namespace platform
