// Windows scales each window to its monitor itself (per-monitor DPI), and SDL
// reports that scale; there is no desktop setting to read besides.
#include "platform/scale.hpp"

namespace platform {
std::optional<double> desktopScale() { return std::nullopt; }
}  // namespace platform
