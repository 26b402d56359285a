// The failure screen: the reason, the end of the output, and the buttons
// to go back, read the log, save a report to ask for help with, or try
// again.
#include <algorithm>

#include "app/app.hpp"
#include "base/i18n.hpp"
#include "base/fatal.hpp"
#include "base/sys.hpp"
#include "run/report.hpp"
#include "desktop/play.hpp"
#include "platform/canvas.hpp"
#include "ui/kit.hpp"
#include "ui/screens.hpp"

namespace {
// Makes the report on a task of its own, so the window goes on meanwhile;
// then shows the folder it went to and says where it is.
void saveAndShowReport(App& app) {
  app.view.savingReport = true;
  app.view.msg = i18n::tr("Saving the report\u2026");
  go([&app, source = app.reportSourceNow()] {
    auto saved = saveReport(source);
    app.ui([&app, saved] {
      app.view.savingReport = false;
      if (!saved) {
        app.view.msg = i18n::fill(i18n::tr("Couldn't save the report: {reason}"), {{"reason", saved.error().message}});
        return;
      }
      open(utf8Path(fsPath(*saved).parent_path()));
      app.view.msg = i18n::fill(i18n::tr("Report saved as {file}"), {{"file", *saved}});
    });
  });
}
}  // namespace

void App::drawFail(platform::Canvas& dst, const run::Live& live) {
  heading(dst, i18n::tr("The build stopped"), 36, 120, bad);
  politely();
  auto why = wrap(live.reason.shown, 16, regular, 828);
  for (size_t i = 0; i < why.size(); i++) text(dst, why[i], 36, 160 + 24.0 * static_cast<double>(i), 16, regular, ink);
  double top = std::max(160 + 24.0 * static_cast<double>(why.size()) + 8, 220.0);
  // The panel leaves room for a message above the buttons.
  double bottom = view.msg.empty() ? 506 : messageLineY(scFail) - 6;
  // A reason too long for the window leaves no room for the panel at all.
  if (top < bottom) round(dst, 36, top, 828, bottom - top, 8, logPanel);
  double ly = top + 12;
  std::string shown;
  for (auto line : failTail(live.lines)) {
    if (ly >= bottom - 16) break;
    drawOutputLine(*this, dst, line, ly);
    (shown += line) += '\n';
    ly += 16.5;
  }
  if (top < 506) recordPanel(*this, {36, static_cast<int>(top), 828, static_cast<int>(506 - top)}, std::move(shown));
  button(dst, 36, 518, 160, 40, i18n::tr("Back"), false, true, [this] { view.scr = scStart; });
  // TRANSLATORS: a button 160 pixels wide, as wide as about 16 letters: keep it short.
  button(dst, 208, 518, 160, 40, i18n::tr("Open the log"), false, !logPath.empty(), [path = logPath] { open(path); });
  // TRANSLATORS: a button 160 pixels wide, as wide as about 16 letters: keep it short.
  button(dst, 380, 518, 160, 40, i18n::tr("Save a report"), false, !view.savingReport,
         [this] { saveAndShowReport(*this); });
  mainButton(dst, 664, 518, 200, 40, i18n::tr("Try again"), true, [this] { build(); });
}
