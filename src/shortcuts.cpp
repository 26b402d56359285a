// Placeholder until the desktop shortcuts land.
#include "app.hpp"

void App::desktop() {}
