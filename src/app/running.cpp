// The build run as the window shows it: the run engine (run/) does the
// work; here its start, cancel and end become screens and messages, and
// the update check's answer becomes the header's notice.
#include <ctime>

#include "app.hpp"
#include "base/fatal.hpp"
#include "base/i18n.hpp"
#include "net/fetch.hpp"
#include "project/game.hpp"

// Returns without a message when isGame rejects the game folder. After a cancel the start screen
// is back while the run's running flag can still be set, so that flag, not the screen, decides
// whether a new run may begin.
void App::build() {
  if (!isGame(project.m, project.st.Game)) return;
  if (live.lock()->running) {
    view.msg = i18n::tr("The last build is still stopping. Try again in a moment.");
    return;
  }
  project.save();
  std::string revision = picker.revision();
  job j{.ctx = {},
        .root = project.st.Root,
        .dir = project.repoDir(),
        .srcs = sourcesOf(project.m, revision),
        .argv = project.setupCommand(),
        .room = roomNeeded,
        .afterStart = afterStart};
  std::time_t now = std::time(nullptr);
  // The lock is held for this statement only. The run's state is reset before the task starts, and
  // the log is opened while j is still whole, as the task then takes j over by move.
  run::begin(*live.lock(), j);
  view.scr = scWork;
  view.msg.clear();
  view.details = false;
  runStarts();
  auto log = openRunLog(j, project.m, revision, project.st.Game, now);
  logPath = log ? log->path : "";
  go([this, j = std::move(j), log] {
    run::carryOut(live, j, log.get(), [this](int64_t code, int64_t ended) { afterRun(code, ended); });
  });
}

// Code -2 leaves the screen and message alone but still passes through runEnds. Code 0 without a
// launcher found counts as a failure, so Built is not updated.
void App::afterRun(int64_t code, int64_t ended) {
  project.findLaunchers();
  if (code == -2) return runEnds(code, ended);
  view.msg.clear();  // a cancel that came after the end stopped nothing
  if (code == 0 && !project.launchers.empty()) {
    project.st.Built = picker.revision();
    project.save();
    view.scr = scDone;
  } else {
    view.scr = scFail;
  }
  // Must follow the choice of view.scr, which runEnds reads to pick its notification text.
  runEnds(code, ended);
}

void App::cancel() {
  run::cancel(live);
  view.scr = scStart;
  view.msg = i18n::tr("Stopped. Build again to carry on: finished steps are kept.");
}

bool App::startUpdateCheck(std::string_view version) {
  if (!version.starts_with('v') || !screenshots.shots.empty() || picker.games) return false;
  // Repo and version are copied because the task may outlive the caller's view and must not read
  // project, which belongs to the UI thread.
  go([this, repo = project.m.Repo, version = std::string(version)] {
    net::notice found = net::latest(repo, version);
    ui([this, found] {
      newTag = found.tag;
      newURL = found.url;
    });
  });
  return true;
}

reportSource App::reportSourceNow() const {
  return {.name = project.m.name(),
          .project = project.m.Repo + " at " + picker.revision(),
          .root = project.st.Root,
          .game = project.st.Game,
          .found = project.found.english,
          .scale = scaleText(kit.k),
          .required = project.m.Game.Files,
          .manifest = project.m.text,
          .runLog = logPath,
          .stateFile = project.stPath};
}
