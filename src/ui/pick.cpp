// Placeholder until this screen lands.
#include "app.hpp"

void App::drawPick(platform::Canvas&) {}
