// Placeholder until folder choosing lands.
#include "app.hpp"

void App::pickFolder(std::string, std::function<void(std::string)>) {}
void App::chooseGame() {}
void App::chooseRoot() {}
