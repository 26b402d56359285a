// Placeholder until this screen lands.
#include "app.hpp"

void App::drawFail(platform::Canvas&) {}
