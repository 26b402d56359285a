// How many device pixels make one of the window's device-independent pixels.
// Where the window system scales windows itself (Windows, Wayland) SDL
// reports its scale; an X11 desktop instead publishes its scale as Xft.dpi
// in the X resource database and leaves the scaling to each program; the
// variable TRELKIN_SCALE overrides both.
#pragma once

#include <optional>
#include <string_view>

#include "platform/loop.hpp"

namespace platform {
// Xft.dpi / 96 rounded to the nearest quarter between 1 and 4, from the text
// of an X resource database; nothing when it names no positive Xft.dpi.
std::optional<double> xftScale(std::string_view resources);

// The value of TRELKIN_SCALE: a number, clamped to 1..4; nothing when unset,
// empty or not a number.
std::optional<double> scaleOverride(const char* value);

// The scale to draw at: the override, else the window system's own scale when
// it has one (not 1), else the desktop's, else 1.
double chooseScale(double windowSystem, std::optional<double> desktop, std::optional<double> override);

// The largest scale, in quarters, no more than k and no less than 1, at
// which a window of size device-independent pixels fits in room device
// pixels: a handheld's desktop may ask for more than its small screen holds.
double fittingScale(double k, Size size, Size room);

// The desktop's scale from the X server's resource database (scale_posix.cpp);
// nothing without an X server or Xft.dpi, and always nothing on Windows.
std::optional<double> desktopScale();
}  // namespace platform
