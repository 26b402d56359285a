#include <SDL.h>

#include "platform/display.hpp"

namespace platform {
// Windows always has its desktop, and the window library hands titles to
// it as UTF-16 whatever the locale says.
bool displayNamed() { return true; }
void useUtf8Locale() {}
void setWindowTitle(SDL_Window* window, const std::string& title) { SDL_SetWindowTitle(window, title.c_str()); }
}  // namespace platform
