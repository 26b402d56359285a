// What a run does for someone who walked away from it: the computer kept
// awake from the run's start to its end, its progress on the taskbar or
// dock, and a word when it ends while the window is not in front (never
// for a cancel, which the user just did). Each of them belongs to one run:
// the end of a run taken after the next one started changes nothing.
#include "app/app.hpp"
#include "awake.hpp"
#include "base/buildinfo.hpp"
#include "dock.hpp"
#include "notify.hpp"

void App::runStarts() { awake = keepAwake("Building " + m.Title); }

void App::runEnds(int64_t code, int64_t ended) {
  {
    std::lock_guard lock(mu);
    if (ended != run) return;
  }
  awake.reset();
  if (code == -2 || win.focused || (view.scr != scDone && view.scr != scFail)) return;
  unseen = true;
  std::string summary = m.Title + " is ready to play";
  if (view.scr == scFail) {
    std::lock_guard lock(mu);
    summary = reason.empty() ? "The build stopped" : "The build stopped: " + reason;
  }
  told = tellRunEnded(m.Title, summary, [this] { ui([this] { win.raise = true; }); }, told);
}

void App::showProgress() {
  if (!screenshots.shots.empty()) return;  // screenshot scenes are no run
  if (win.focused) {
    unseen = false;
    if (told) told->stopWaiting();  // a click on the word has nothing left to do
  }
  Stage stage = view.scr == scWork ? Stage::working : view.scr == scFail ? Stage::failed : Stage::idle;
  Progress p;
  {
    std::lock_guard lock(mu);
    p = progressOf(stage, step, steps, fetched, unseen);
  }
  // A button made again (Explorer restarted) has lost what it showed.
  if (p == docked && win.taskbarButtons == dockedButtons) return;
  docked = p;
  dockedButtons = win.taskbarButtons;
  if (!dock) dock = openDock(std::string(buildinfo::appId));
  dock->show(p, win.taskbar);
}
