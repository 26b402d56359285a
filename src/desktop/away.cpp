// The walk-away helpers: the hold that keeps the computer awake, the word
// at a run's end and the progress on the taskbar or dock.
#include "away.hpp"

#include "awake.hpp"
#include "base/buildinfo.hpp"
#include "base/i18n.hpp"
#include "dock.hpp"
#include "notify.hpp"

void walkAway::runStarts(const std::string& title) {
  // TRANSLATORS: why the computer is kept awake, as the system shows it.
  awake = keepAwake(i18n::fill(i18n::tr("Building {title}"), {{"title", title}}));
}

void walkAway::runEnds(const std::string& title, const std::string& summary, std::function<void()> raise) {
  awake.reset();
  if (summary.empty()) return;
  unseen = true;
  told = tellRunEnded(title, summary, std::move(raise), told);
}

void walkAway::inFront() {
  unseen = false;
  if (told) told->stopWaiting();  // a click on the word has nothing left to do
}

void walkAway::show(const Progress& p, void* taskbar, unsigned buttons) {
  // A button made again (Explorer restarted) has lost what it showed.
  if (p == docked && buttons == dockedButtons) return;
  docked = p;
  dockedButtons = buttons;
  if (!dock) dock = openDock(std::string(buildinfo::appId));
  dock->show(p, taskbar);
}
