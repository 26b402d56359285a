#include "play.hpp"

std::string couldNotStart(const Error& err) { return "Could not start it: " + err.message; }
