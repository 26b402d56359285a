// Choosing the drawing scale: the rules shared by every system.
#include "platform/scale.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace platform {
namespace {
std::optional<double> number(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  double v = 0;
  auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole trimmed text must be a number, so "96 dpi" and an empty text fail. The finite check
  // is needed because from_chars also accepts "inf" and "nan".
  if (err != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}
}  // namespace

std::optional<double> xftScale(std::string_view resources) {
  // One resource per line, "name:<tabs or spaces>value".
  constexpr std::string_view name = "Xft.dpi:";
  for (size_t at = 0; at < resources.size();) {
    // A last line without a newline ends at the end of the text.
    size_t end = std::min(resources.find('\n', at), resources.size());
    std::string_view line = resources.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(name)) continue;
    auto dpi = number(line.substr(name.size()));
    // The first Xft.dpi line decides: if its value is unusable, later lines are not tried.
    if (!dpi || *dpi <= 0) return std::nullopt;
    // For 110 dpi, 110 / 96 * 4 is about 4.58, which rounds to 5 and gives 1.25.
    return std::clamp(std::round(*dpi / 96 * 4) / 4, 1.0, 4.0);
  }
  return std::nullopt;
}

std::optional<double> scaleOverride(const char* value) {
  if (!value) return std::nullopt;
  auto v = number(value);
  if (!v) return std::nullopt;
  return std::clamp(*v, 1.0, 4.0);
}

double fittingScale(double k, Size size, Size room) {
  if (size.w <= 0 || size.h <= 0) return k;
  double fits = std::min(static_cast<double>(room.w) / size.w, static_cast<double>(room.h) / size.h);
  // Rounding down keeps the window inside the room: 800x600 in 1280x800 fits at 1.33, which
  // becomes 1.25. The clamp needs k to be at least 1.
  return std::clamp(std::floor(fits * 4) / 4, 1.0, k);
}

double chooseScale(double windowSystem, std::optional<double> desktop, std::optional<double> override) {
  if (override) return *override;
  if (windowSystem != 1) return windowSystem;
  return desktop.value_or(1);
}
}  // namespace platform
