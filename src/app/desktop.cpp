// The desktop's side of the window: starting a launcher, making shortcuts,
// and the walk-away helpers fed from the run and the screen. The desktop
// part does the work; this picks the texts and reads the shared run state.
#include "app.hpp"
#include "base/i18n.hpp"
#include "desktop/play.hpp"
#include "desktop/shortcuts.hpp"

void App::play(const std::string& p) {
  auto failed = [this](std::string text) { view.msg = std::move(text); };
  startLauncher(p, failed, [this](std::function<void()> f) { ui(std::move(f)); });
}

void App::desktop() { view.msg = makeShortcuts(project.launchers, project.m.name()); }

void App::runStarts() { away.runStarts(project.m.Title); }

void App::runEnds(int64_t code, int64_t ended) {
  if (ended != live.lock()->run) return;
  std::string summary;
  if (code != -2 && !win.focused && (view.scr == scDone || view.scr == scFail)) {
    // TRANSLATORS: a desktop notification at the end of a build.
    summary = i18n::fill(i18n::tr("{title} is ready to play"), {{"title", project.m.Title}});
    if (view.scr == scFail) {
      auto l = live.lock();
      summary = l->reason.shown.empty() ? i18n::tr("The build stopped")
                                         : i18n::fill(i18n::tr("The build stopped: {reason}"), {{"reason", l->reason.shown}});
    }
  }
  away.runEnds(project.m.Title, summary, [this] { ui([this] { win.raise = true; }); });
}

void App::showProgress() {
  if (!screenshots.shots.empty()) return;  // screenshot scenes are no run
  if (win.focused) away.inFront();
  Stage stage = view.scr == scWork ? Stage::working : view.scr == scFail ? Stage::failed : Stage::idle;
  Progress p;
  {
    auto l = live.lock();
    p = progressOf(stage, l->step, l->steps, l->fetched, away.unseen);
  }
  away.show(p, win.taskbar, win.taskbarButtons);
}
