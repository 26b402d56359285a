// The spatial focus move of a pad's directions (ui/pad.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/loop.hpp"
#include "ui/parts.hpp"

// The control that a direction (left, right, up or down) moves the focus to
// from hits[from]: the nearest whose rectangle lies wholly that way, a
// control beside the line of travel counting as twice as far as one ahead
// on it; from stays when there is none. From no focus, the first control.
int nearestControl(const std::vector<hit>& hits, int from, platform::KeyCode direction);

struct App;

// A pad's button as the pad of that kind labels it: "A", "LB", "Menu" on an
// Xbox pad; "Cross", "Circle", "L1", "Options" on a PlayStation one (its
// face buttons are drawn as their shapes); "B" for the south button and "A"
// for the east one on a Nintendo pad.
std::string buttonName(platform::PadButton b, platform::PadKind kind);

// The hint line as text, one item per hint: its buttons' names and what
// they do here ("A Select", "LB RB Platform"). Empty while hidden: no pad,
// or a key or the mouse was used last.
std::vector<std::string> padHints(const App& app);
