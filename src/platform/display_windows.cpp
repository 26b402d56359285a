#include "platform/display.hpp"

namespace platform {
// Windows always has its desktop, and the window library hands titles to
// it as UTF-16 whatever the locale says; there is no WM_NAME.
bool displayNamed() { return true; }
void useUtf8Locale() {}
void writeUtf8WmName(SDL_Window*, const std::string&) {}
}  // namespace platform
