/*
 * Prints the time since the first call, whose function statics fix both the switch and the origin.
 */
#include "starttrace.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace starttrace {
void step(std::string_view what) {
  using clock = std::chrono::steady_clock;
  static const bool on = std::getenv("TRELKIN_TRACE_START") != nullptr;
  static const clock::time_point origin = clock::now();
  if (!on) return;
  double ms = std::chrono::duration<double, std::milli>(clock::now() - origin).count();
  // The precision bounds the text, since a string_view need not end in a null.
  std::fprintf(stderr, "start: %7.1f %.*s\n", ms, static_cast<int>(what.size()), what.data());
}
}  // namespace starttrace
