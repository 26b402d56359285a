// What the screens share besides the kit: the build output panel's colour
// and line, and the small text rules of the work and done screens, kept as
// free functions so they can be checked on their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "base/color.hpp"

struct App;
namespace platform {
class Canvas;
}

// The fill of the output panels on the work and failure screens.
inline constexpr Color logPanel = rgb(0x0a0c11);

// Where the message line (msg) starts. At the foot of the window, below
// the screens' buttons; but the failure screen's row of buttons reaches
// that far, so there it sits above them, and the output panel ends higher.
double messageLineY(int scr);

// One line of build output in the panels: mono 12, dim, shortened to 796.
void drawOutputLine(App& app, platform::Canvas& dst, std::string_view line, double y);

// A launcher's button label: "Play " and the file's name without its
// extension and without a trailing "(trelkin)".
std::string playLabel(std::string_view path);

// Whole seconds as "12m34s": no leading zero units, no separators.
std::string elapsedText(std::chrono::seconds t);

// The end of the output that the failure screen shows: the last 12 lines
// that are not blank, in output order, without their trailing spaces;
// indentation stays.
std::deque<std::string_view> failTail(const std::deque<std::string>& lines);

// The share of the progress bar that is filled: the finished steps, at
// least 2 % and at most all of it.
double progress(int64_t step, int64_t steps);
