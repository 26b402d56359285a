// The build run: build starts it on the UI thread, the build task downloads
// the sources and runs the setup (runBuild), finish ends it and queues the
// screen switch, cancel stops it. Only record fields are set here; the
// screens draw them.
#include "build.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/app.hpp"
#include "base/buildinfo.hpp"
#include "base/fatal.hpp"
#include "net/fetch.hpp"
#include "project/game.hpp"
#include "net/meter.hpp"
#include "output.hpp"
#include "room.hpp"
#include "base/sys.hpp"
#include "term/term.hpp"
#include "base/text.hpp"

namespace fs = std::filesystem;

namespace {
// The step line while the sources download, between the figures of each.
constexpr std::string_view sourceStep = "Getting the trelkin's source";

// The project itself at the revision this build installs, then the
// manifest's further sources.
std::vector<source> sourcesOf(const manifest& m, const std::string& revision) {
  std::vector<source> srcs{{.Repo = m.Repo, .Ref = revision, .Dir = m.name()}};
  srcs.insert(srcs.end(), m.Sources.begin(), m.Sources.end());
  return srcs;
}

// The text after the first "Setup stopped:" of the last line holding one,
// trimmed; nullopt when no line holds one.
std::optional<std::string> stoppedBecause(const std::deque<std::string>& lines) {
  constexpr std::string_view marker = "Setup stopped:";
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (size_t at = line->find(marker); at != std::string::npos)
      return std::string(trim(std::string_view(*line).substr(at + marker.size())));
  return std::nullopt;
}

// The text with its first character in upper case (Unicode mapping).
std::string upperFirst(std::string text) {
  utf8proc_int32_t c = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                            static_cast<utf8proc_ssize_t>(text.size()), &c);
  if (n <= 0) return text;
  utf8proc_uint8_t upper[4];
  auto m = utf8proc_encode_char(utf8proc_toupper(c), upper);
  text.replace(0, static_cast<size_t>(n), reinterpret_cast<const char*>(upper), static_cast<size_t>(m));
  return text;
}
}  // namespace

std::string timeStamp(std::time_t when) {
  std::string stamp = rfc3339(when);  // "2025-03-14T09:26:53+01:00", local time
  std::string digits;
  for (char c : stamp.substr(0, 19))
    if (c >= '0' && c <= '9') digits += c;
  return digits.substr(0, 8) + "-" + digits.substr(8);
}

std::string runLogName(std::string_view name, std::time_t when) {
  return std::string(name) + "-" + timeStamp(when) + ".log";
}

std::string seconds(std::chrono::nanoseconds d) {
  int64_t total = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  int64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
  std::string out;
  if (h) out += std::to_string(h) + "h";
  if (h || m) out += std::to_string(m) + "m";
  return out + std::to_string(s) + "s";
}

Result<> checkSources(const std::vector<source>& srcs) {
  for (const auto& s : srcs) {
    for (auto check : {checkRepo(s.Repo), checkDir(s.Dir), checkRef(s.Ref)})
      if (!check) return check;
  }
  return {};
}

namespace {
// Whether file is one of the project's run logs: exactly "<name>-" + 8
// digits + "-" + 6 digits + ".log", so that the logs of "harbor" never
// include those of "harbor-lights", nor anything the player put there.
bool isRunLogOf(std::string_view file, std::string_view name) {
  constexpr std::string_view shape = "-99999999-999999.log";
  if (file.size() != name.size() + shape.size() || !file.starts_with(name)) return false;
  file.remove_prefix(name.size());
  for (size_t i = 0; i < shape.size(); i++)
    if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(file[i])) : file[i] != shape[i]) return false;
  return true;
}

// Removes the project's oldest run logs so that, with the one just made
// (newest), the folder keeps keptRunLogs of them. The names carry the start
// time, so their order is the runs' order; the new log (its file name) is
// spared even when the clock went back. Failures leave files where they are.
void pruneRunLogs(const std::string& folder, std::string_view name, const std::string& newest) {
  std::vector<fs::path> older;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fsPath(folder), ec)) {
    std::string file = utf8Path(e.path().filename());
    if (isRunLogOf(file, name) && file != newest) older.push_back(e.path());
  }
  std::ranges::sort(older);
  size_t surplus = older.size() + 1 > keptRunLogs ? older.size() + 1 - keptRunLogs : 0;
  for (size_t i = 0; i < surplus; i++) fs::remove(older[i], ec);
}

// Creates the run's log in "<root>/logs" with its header and removes the
// project's logs beyond the kept number; nullptr when it cannot be created.
std::shared_ptr<runLog> openRunLog(const App& app, const job& j, std::time_t when) {
  std::string folder = joinPath(j.root, "logs");
  (void)sys::makeDirs(folder);
  auto log = std::make_shared<runLog>();
  std::string name = runLogName(app.project.m.name(), when);
  log->path = joinPath(folder, name);
  auto file = createLog(log->path);
  if (!file) return nullptr;
  pruneRunLogs(folder, app.project.m.name(), name);
  log->file = std::move(*file);
  *log->file << "trelkin installer: " << app.project.m.Repo << " at " << app.picker.revision() << ", " << osName() << "/" << archName
             << "\ngame: " << app.project.st.Game << "\nbuilding in: " << j.dir << "\n";
  log->file->flush();
  return log;
}
}  // namespace

// One source's download, its figures shown on the step line (not in the log).
Result<> App::download(const job& j, const source& s) {
  downloadMeter meter(s.Repo, std::chrono::steady_clock::now());
  auto show = [this, &meter] {
    std::lock_guard lock(mu);
    stepText = meter.line();
    fetched = meter.fraction();
  };
  show();
  auto got = fetch(j.ctx.get_token(), s.Repo, s.Ref, joinPath(j.root, s.Dir), [&](int64_t bytes, int64_t total) {
    if (meter.update(std::chrono::steady_clock::now(), bytes, total)) show();
  });
  std::lock_guard lock(mu);
  stepText = sourceStep;
  fetched = -1;
  return got;
}

void App::build() {
  if (!isGame(project.m, project.st.Game)) return;
  bool busy;
  {
    std::lock_guard lock(mu);
    busy = running;
  }
  if (busy) {
    view.msg = "The last build is still stopping. Try again in a moment.";
    return;
  }
  project.save();
  job j{.ctx = {}, .root = project.st.Root, .dir = project.repoDir(), .srcs = sourcesOf(project.m, picker.revision()), .argv = project.setupCommand(), .room = roomNeeded};
  std::time_t now = std::time(nullptr);
  {
    std::lock_guard lock(mu);
    view.scr = scWork;
    view.msg.clear();
    view.details = false;
    lines = {""};
    step = steps = 0;
    stepText = sourceStep;
    reason.clear();
    start = std::chrono::steady_clock::now();
    running = true;
    run++;
    cancelled = false;
    stop = [ctx = j.ctx]() mutable { ctx.request_stop(); };
  }
  runStarts();
  auto log = openRunLog(*this, j, now);
  logPath = log ? log->path : "";
  go([this, j = std::move(j), log] {
    int64_t code = runBuild(j, log ? log->file.get() : nullptr);
    finish(code, log.get(), code > 0 ? nearlyFullNote(j.root, freeSpace(j.root)) : "");
  });
}

int64_t App::runBuild(const job& j, std::ostream* log) {
  if (j.argv.empty()) {
    setReason("This installer has no setup command for " + std::string(osName()) + ".");
    return -1;
  }
  if (auto safe = checkSources(j.srcs); !safe) {
    out(safe.error().message + "\n", log);
    setReason("This installer's manifest is unsafe: " + safe.error().message + ".");
    return -1;
  }
  if (auto refusal = roomRefusal(j.root, j.room)) {
    out(*refusal + "\n", log);
    setReason(*refusal);
    return -1;
  }
  for (const auto& s : j.srcs) {
    out("Downloading " + s.Repo + " (" + s.Ref + ")\n", log);
    auto got = download(j, s);
    if (got) continue;
    if (j.ctx.stop_requested()) return -2;
    out(got.error().message + "\n", log);
    setReason(fetchFailure(got.error(), s.Repo, j.root));
    return -1;
  }
  out("\n> " + joined(j.argv, " ") + "\n", log);
  auto started = term::Start(j.dir, j.argv[0], {j.argv.begin() + 1, j.argv.end()});
  if (!started) {
    out(started.error().message + "\n", log);
    setReason("Could not start the setup: " + started.error().message);
    return -1;
  }
  std::shared_ptr<term::Proc> p = term::Dumping(*started, logPath.empty() ? "" : logPath + ".raw");
  if (afterStart) afterStart();
  bool stopNow;
  {
    std::lock_guard lock(mu);
    proc = p;
    stopNow = cancelled;
  }
  if (stopNow) p->Kill();
  follow(*this, *p, log);
  return p->Wait();
}

void App::finish(int64_t code, runLog* log, std::string_view roomNote) {
  std::lock_guard lock(mu);
  proc.reset();
  running = false;
  if (stop) stop();
  if (cancelled) {
    reason = "stopped by the player";
    code = -2;
  }
  later.push_back([this, code, ended = run] { afterRun(code, ended); });
  if (reason.empty()) reason = stoppedBecause(lines).value_or("");
  if (reason.empty() && code != 0) reason = "The setup ended with exit code " + std::to_string(code) + ".";
  if (!cancelled && !roomNote.empty()) reason += (reason.ends_with('.') ? " " : ". ") + std::string(roomNote);
  reason = upperFirst(reason);
  if (log) {
    *log->file << "\n== exit code " << code << " after " << seconds(std::chrono::steady_clock::now() - start) << "\n";
    note("setup exit " + std::to_string(code) + ": " + reason + " (its output: " + log->path + ")");
    log->file->close();
  } else {
    note("setup exit " + std::to_string(code) + ": " + reason);
  }
}

void App::afterRun(int64_t code, int64_t ended) {
  project.findLaunchers();
  if (code == 0 && !project.launchers.empty()) {
    project.st.Built = picker.revision();
    project.save();
    view.scr = scDone;
  } else if (code != -2) {
    view.scr = scFail;
  }
  runEnds(code, ended);
}

void App::cancel() {
  std::shared_ptr<term::Proc> p;
  std::function<void()> stopRun;
  {
    std::lock_guard lock(mu);
    p = proc;
    stopRun = stop;
    cancelled = true;
    view.scr = scStart;
    view.msg = "Stopped. Build again to carry on: finished steps are kept.";
  }
  if (stopRun) stopRun();
  if (p) go([p] { p->Kill(); });
}
