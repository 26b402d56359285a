// Placeholder until this screen lands.
#include "app.hpp"

void App::drawChoose(platform::Canvas&) {}
void App::toggle(const std::string&) {}
