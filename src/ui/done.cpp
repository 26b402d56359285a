// Placeholder until this screen lands.
#include "app.hpp"

void App::drawDone(platform::Canvas&) {}
