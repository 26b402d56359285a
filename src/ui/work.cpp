// Placeholder until this screen lands.
#include "app.hpp"

void App::drawWork(platform::Canvas&) {}
