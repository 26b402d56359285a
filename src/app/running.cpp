// The build run as the window shows it: the run engine (run/) does the
// work; here its start, cancel and end become screens and messages, and
// the update check's answer becomes the header's notice.
#include <ctime>

#include "app.hpp"
#include "base/fatal.hpp"
#include "net/fetch.hpp"
#include "project/game.hpp"

void App::build() {
  if (!isGame(m, st.Game)) return;
  if (live.lock()->running) {
    msg = "The last build is still stopping. Try again in a moment.";
    return;
  }
  save();
  job j{.ctx = {},
        .root = st.Root,
        .dir = repoDir(),
        .srcs = sourcesOf(m, revision()),
        .argv = setupCommand(m, st),
        .room = roomNeeded,
        .afterStart = afterStart};
  std::time_t now = std::time(nullptr);
  run::begin(*live.lock(), j);
  scr = scWork;
  msg.clear();
  details = false;
  runStarts();
  auto log = openRunLog(j, m, revision(), st.Game, now);
  logPath = log ? log->path : "";
  go([this, j = std::move(j), log] {
    run::carryOut(live, j, log.get(), [this](int64_t code, int64_t ended) { afterRun(code, ended); });
  });
}

void App::afterRun(int64_t code, int64_t ended) {
  findLaunchers();
  if (code == 0 && !launchers.empty()) {
    st.Built = revision();
    save();
    scr = scDone;
  } else if (code != -2) {
    scr = scFail;
  }
  runEnds(code, ended);
}

void App::cancel() {
  run::cancel(live);
  scr = scStart;
  msg = "Stopped. Build again to carry on: finished steps are kept.";
}

bool App::startUpdateCheck(std::string_view version) {
  if (!version.starts_with('v') || !shots.empty() || games) return false;
  go([this, repo = m.Repo, version = std::string(version)] {
    net::notice found = net::latest(repo, version);
    ui([this, found] {
      newTag = found.tag;
      newURL = found.url;
    });
  });
  return true;
}

reportSource App::reportSourceNow() const {
  return {.name = m.name(),
          .project = m.Repo + " at " + revision(),
          .root = st.Root,
          .game = st.Game,
          .found = found,
          .scale = scaleText(k),
          .required = m.Game.Files,
          .manifest = m.text,
          .runLog = logPath,
          .stateFile = stPath};
}
