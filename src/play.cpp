// Placeholder until play and open land.
#include "app.hpp"

void App::play(const std::string&) {}
