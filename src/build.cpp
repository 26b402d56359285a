// Placeholder until the build run lands.
#include "app.hpp"

void App::build() {}
std::vector<std::string> App::setupCommand() const { return {}; }
void App::cancel() {}
