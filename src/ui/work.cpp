// The work screen: the step the setup is on, the progress bar with its
// sweep, the time so far and, on request, the newest lines of output.
#include <algorithm>

#include "app/app.hpp"
#include "base/i18n.hpp"
#include "platform/canvas.hpp"
#include "ui/kit.hpp"
#include "ui/screens.hpp"

namespace {
// The finished steps (or a download's share, when its length is known) in
// accent, and a lighter segment that runs along them once every 90 updates
// to show that the build is alive.
void drawProgress(App& app, platform::Canvas& dst, const run::Live& live) {
  app.round(dst, 36, 196, 828, 14, 7, panel);
  double share = progress(live.step, live.steps, live.fetched);
  app.record({.role = a11y::Role::progressBar, .name = i18n::tr("Progress"), .box = {36, 196, 828, 14}, .value = share});
  double bw = 828 * share;
  app.round(dst, 36, 196, bw, 14, 7, app.view.accent);
  double sw = std::min(60.0, bw);
  double sx = 36 + (bw - sw) * static_cast<double>(app.kit.frame % 90) / 90;
  app.round(dst, sx, 196, sw, 14, 7, lighten(app.view.accent, 50));
}

void drawOutput(App& app, platform::Canvas& dst, const run::Live& live) {
  app.round(dst, 36, 256, 828, 250, 8, logPanel);
  size_t first = live.lines.size() > 14 ? live.lines.size() - 14 : 0;
  std::string shown;
  for (size_t i = first; i < live.lines.size(); i++) {
    drawOutputLine(app, dst, live.lines[i], 268 + 16.5 * static_cast<double>(i - first));
    if (app.readers.recording) (shown += live.lines[i]) += '\n';
  }
  recordPanel(app, {36, 256, 828, 250}, std::move(shown));
}
}  // namespace

void App::drawWork(platform::Canvas& dst, const run::Live& live) {
  heading(dst, i18n::tr("Building your trelkin"), 36, 120, ink);
  text(dst, fit(stepLine(live.step, live.steps, live.stepText), 16, regular, 828), 36, 162, 16, regular, ink);
  if (live.steps > 0) politely();  // each new step is said; a download's figures are not
  drawProgress(*this, dst, live);
  std::string so = shownDuration(std::chrono::steady_clock::now() - live.start);
  std::string soFar =
      i18n::fill(i18n::tr("{time} so far. The first build is long; you can leave it running."), {{"time", so}});
  text(dst, soFar, 36, 222, 14, regular, dim);
  if (view.details) drawOutput(*this, dst, live);
  // TRANSLATORS: a button 160 pixels wide, as wide as about 16 letters: keep it short.
  button(dst, 36, 518, 160, 40, view.details ? i18n::tr("Hide details") : i18n::tr("Show details"), false, true,
         [this] { view.details = !view.details; });
  button(dst, 704, 518, 160, 40, i18n::tr("Cancel"), false, true, [this] { cancel(); });
}
