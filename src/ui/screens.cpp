// The helpers the screens share (screens.hpp).
#include "ui/screens.hpp"

#include <algorithm>

#include "app/app.hpp"
#include "base/i18n.hpp"
#include "base/utf8.hpp"
#include "run/progress.hpp"
#include "ui/kit.hpp"

double messageLineY(int scr) { return scr == scFail ? 488 : 548; }

void drawOutputLine(App& app, platform::Canvas& dst, std::string_view line, double y) {
  app.readers.muted++;  // the panel is one node; its lines are read on request
  app.kit.leftToRight = {52, static_cast<int>(y), 848, static_cast<int>(y + 15)};  // a terminal's lines
  app.text(dst, app.fit(line, 12, mono, 796), 52, y, 12, mono, dim);
  app.kit.leftToRight = {};
  app.readers.muted--;
}

void recordPanel(App& app, a11y::Box box, std::string shown) {
  app.record({.role = a11y::Role::text, .name = i18n::tr("Output"), .box = box, .content = std::move(shown)});
}

std::string playLabel(std::string_view path) {
  std::string_view name = path.substr(path.find_last_of("/\\") + 1);
  if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.ends_with("(trelkin)")) name.remove_suffix(std::string_view("(trelkin)").size());
  // TRANSLATORS: a button that starts the game; {name} is the launcher's name, such as "Lantern Bay".
  return i18n::fill(i18n::tr("Play {name}"), {{"name", trimBlank(name)}});
}

std::deque<std::string_view> failTail(const std::deque<std::string>& lines) {
  std::deque<std::string_view> out;
  for (auto it = lines.rbegin(); it != lines.rend() && out.size() < 12; ++it) {
    std::string_view l = *it;
    while (l.ends_with(' ')) l.remove_suffix(1);
    if (!trimBlank(l).empty()) out.push_front(l);
  }
  return out;
}

std::string shownDuration(std::chrono::nanoseconds d) {
  int64_t total = std::max<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count(), 0);
  std::string h = std::to_string(total / 3600), m = std::to_string(total / 60 % 60), s = std::to_string(total % 60);
  auto fields = {i18n::Field{"hours", h}, i18n::Field{"minutes", m}, i18n::Field{"seconds", s}};
  // TRANSLATORS: how long the build has run, written short: hours, minutes and seconds.
  if (total >= 3600) return i18n::fill(i18n::tr("{hours}h{minutes}m{seconds}s"), fields);
  // TRANSLATORS: how long the build has run, written short: minutes and seconds.
  if (total >= 60) return i18n::fill(i18n::tr("{minutes}m{seconds}s"), fields);
  // TRANSLATORS: how long the build has run, written short: seconds.
  return i18n::fill(i18n::tr("{seconds}s"), fields);
}

std::string stepLine(int64_t step, int64_t steps, std::string_view text) {
  if (steps <= 0) return std::string(text);
  // TRANSLATORS: the step line of a build. {text} is the setup's own words, shown as they are; keep
  // the two spaces before it.
  return i18n::fill(i18n::tr("Step {step} of {steps}:  {text}"),
                    {{"step", std::to_string(step)}, {"steps", std::to_string(steps)}, {"text", text}});
}

double progress(int64_t step, int64_t steps, double fetched) {
  return std::clamp(runShare(step, steps, fetched).value_or(0), 0.02, 1.0);
}
