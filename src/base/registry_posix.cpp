// Other systems have no registry: every value is absent.
#include "registry.hpp"

std::string regValue(std::string_view) { return ""; }
