// What the screens share besides the kit: the build output panel's colour
// and line, and the small text rules of the work and done screens, kept as
// free functions so they can be checked on their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "a11y/tree.hpp"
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

// The output panel as a reader sees it: one text named "Output" holding
// the lines shown, read on request (a new line raises no event).
void recordPanel(App& app, a11y::Box box, std::string shown);

// A launcher's button label: "Play " and the file's name without its
// extension and without a trailing "(trelkin)", white space in any script
// trimmed.
std::string playLabel(std::string_view path);

// The end of the output that the failure screen shows: the last 12 lines
// that are not blank in any script, in output order, without their
// trailing spaces; indentation stays.
std::deque<std::string_view> failTail(const std::deque<std::string>& lines);

// How long a build has run, as the work screen shows it: "12m34s" in
// English, the way the language in use writes it otherwise.
std::string shownDuration(std::chrono::nanoseconds d);

// The work screen's step line: "Step 3 of 7:  " (two spaces) before the
// step's text, or the text alone while the count of steps is unknown (0).
std::string stepLine(int64_t step, int64_t steps, std::string_view text);

// The share of the progress bar that is filled: the run's share (runShare),
// at least 2 % and at most all of it.
double progress(int64_t step, int64_t steps, double fetched);
