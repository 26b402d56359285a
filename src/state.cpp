/*
 * Switches the app to another manifest with fresh state; an accent that does not parse changes
 * nothing.
 */
#include "app.hpp"

void App::load(const manifest& next) {
  m = next;
  scr = scStart;
  st = state{};
  if (auto c = parseAccent(m.Accent)) accent = *c;
}
