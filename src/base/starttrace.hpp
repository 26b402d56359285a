// A log of the start's steps, for measuring it: with TRELKIN_TRACE_START
// set, each step prints to stderr "start: <ms> <step>", the milliseconds
// since the first step (main's entry). Otherwise it costs one look at the
// environment. Called from the UI thread only.
#pragma once

#include <string_view>

namespace starttrace {
void step(std::string_view what);
}  // namespace starttrace
