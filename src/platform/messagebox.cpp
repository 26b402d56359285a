/*
 * Wraps SDL's simple error box, whose zero for success becomes true here.
 */
#include "platform/messagebox.hpp"

#include <SDL.h>

namespace platform {
bool showErrorBox(const std::string& title, const std::string& text) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}
}  // namespace platform
