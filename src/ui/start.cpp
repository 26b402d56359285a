// Placeholder until this screen lands.
#include "app.hpp"

void App::drawStart(platform::Canvas&) {}
