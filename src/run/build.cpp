// The build run: begin sets the shared state on the UI thread, the build
// task downloads the sources and runs the setup (runBuild), finish ends it
// and queues its end for the UI thread, cancel stops it.
#include "build.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <thread>

#include "base/buildinfo.hpp"
#include "base/fatal.hpp"
#include "base/i18n.hpp"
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
std::string sourceStep() {
  // TRANSLATORS: the work screen's step line while the sources download.
  return i18n::tr("Getting the trelkin's source");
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

// The reason with a further sentence after it, as the log and as the screen have it.
void addSentence(std::string& reason, std::string_view sentence) {
  reason += (reason.ends_with('.') ? " " : ". ") + std::string(sentence);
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
  int64_t total = std::max<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count(), 0);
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

std::vector<source> sourcesOf(const manifest& m, const std::string& revision) {
  std::vector<source> srcs{{.Repo = m.Repo, .Ref = revision, .Dir = m.name()}};
  srcs.insert(srcs.end(), m.Sources.begin(), m.Sources.end());
  return srcs;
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
}  // namespace

std::shared_ptr<runLog> openRunLog(const job& j, const manifest& m, const std::string& revision,
                                   const std::string& game, std::time_t when) {
  std::string folder = joinPath(j.root, "logs");
  (void)sys::makeDirs(folder);
  auto log = std::make_shared<runLog>();
  std::string name = runLogName(m.name(), when);
  log->path = joinPath(folder, name);
  auto file = createLog(log->path);
  if (!file) return nullptr;
  pruneRunLogs(folder, m.name(), name);
  log->file = std::move(*file);
  *log->file << "trelkin installer: " << m.Repo << " at " << revision << ", " << osName() << "/" << archName
             << "\ngame: " << game << "\nbuilding in: " << j.dir << "\n";
  log->file->flush();
  return log;
}

namespace run {
void begin(Live& live, const job& j) {
  live.lines = {""};
  live.step = live.steps = 0;
  live.stepText = sourceStep();
  live.reason = {};
  live.start = std::chrono::steady_clock::now();
  live.running = true;
  live.run++;
  live.cancelled = false;
  live.stop = [ctx = j.ctx]() mutable { ctx.request_stop(); };
}

void carryOut(Locked<Live>& live, const job& j, runLog* log, Ended ended) {
  int64_t code = runBuild(live, j, log);
  finish(live, code, log, code > 0 ? nearlyFullNote(j.root, freeSpace(j.root)) : i18n::Words{}, ended);
}

// One source's download, its figures shown on the step line (not in the log).
Result<> download(Locked<Live>& live, const job& j, const source& s, std::ostream* log) {
  downloadMeter meter(s.Repo, std::chrono::steady_clock::now());
  auto show = [&live, &meter] {
    auto l = live.lock();
    l->stepText = meter.line();
    l->fetched = meter.fraction();
  };
  show();
  net::Watch watch{.progress = [&](int64_t bytes, int64_t total) {
                     if (meter.update(std::chrono::steady_clock::now(), bytes, total)) show();
                   },
                   .retrying = [&](const retry::Waiting& w) {
                     auto text = retry::waitingText(w.why, w.wait, w.next);
                     if (log) *log << s.Repo << ": " << w.failure << ". " << text.english << std::endl;
                     live.lock()->stepText = text.shown;
                   }};
  auto got = net::fetch(j.ctx.get_token(), s.Repo, s.Ref, joinPath(j.root, s.Dir), watch);
  auto l = live.lock();
  l->stepText = sourceStep();
  l->fetched = -1;
  return got;
}

int64_t runBuild(Locked<Live>& live, const job& j, runLog* log) {
  std::ostream* file = log ? log->file.get() : nullptr;
  // output: the line for the output panel, which the run's log also has.
  auto fail = [&](std::string output, i18n::Words reason) {
    if (!output.empty()) out(live, output + "\n", file);
    setReason(live, std::move(reason));
    return -1;
  };
  if (j.argv.empty())
    return fail("", i18n::said("This installer has no setup command for {system}.", {{"system", osName()}}));
  if (auto safe = checkSources(j.srcs); !safe)
    return fail(safe.error().message,
                i18n::said("This installer's manifest is unsafe: {problem}.", {{"problem", safe.error().message}}));
  if (auto refusal = roomRefusal(j.root, j.room)) return fail(refusal->english, *refusal);
  for (const auto& s : j.srcs) {
    out(live, "Downloading " + s.Repo + " (" + s.Ref + ")\n", file);
    auto got = download(live, j, s, file);
    if (got) continue;
    if (j.ctx.stop_requested()) return -2;
    return fail(got.error().message, net::fetchFailure(got.error(), s.Repo, j.root));
  }
  out(live, "\n> " + joined(j.argv, " ") + "\n", file);
  auto started = term::Start(j.dir, j.argv[0], {j.argv.begin() + 1, j.argv.end()});
  if (!started)
    return fail(started.error().message,
                i18n::said("Could not start the setup: {problem}", {{"problem", started.error().message}}));
  std::shared_ptr<term::Proc> p = term::Dumping(*started, log ? log->path + ".raw" : "");
  if (j.afterStart) j.afterStart();
  bool stopNow;
  {
    auto l = live.lock();
    l->proc = p;
    stopNow = l->cancelled;
  }
  if (stopNow) p->Kill();
  follow(live, *p, file);
  return p->Wait();
}

void finish(Locked<Live>& live, int64_t code, runLog* log, const i18n::Words& roomNote, const Ended& ended) {
  std::string reason;
  std::chrono::steady_clock::time_point start;
  {
    auto l = live.lock();
    l->proc.reset();
    if (l->stop) l->stop();
    i18n::Words& why = l->reason;
    if (l->cancelled) {
      why = i18n::said("Stopped by the player");
      code = -2;
    }
    // The setup's own words are shown as it wrote them.
    if (why.english.empty())
      if (auto setup = stoppedBecause(l->lines)) why = {*setup, *setup};
    if (why.english.empty() && code != 0)
      why = i18n::said("The setup ended with exit code {code}.", {{"code", std::to_string(code)}});
    if (!l->cancelled && !roomNote.english.empty()) {
      addSentence(why.english, roomNote.english);
      addSentence(why.shown, roomNote.shown);
    }
    why = {upperFirst(why.english), upperFirst(why.shown)};
    reason = why.english;
    start = l->start;
  }
  std::string diagnostic = "setup exit " + std::to_string(code) + ": " + reason;
  if (log) {
    *log->file << "\n== exit code " << code << " after " << seconds(std::chrono::steady_clock::now() - start) << "\n";
    log->file->close();
    diagnostic += " (its output: " + log->path + ")";
  }
  note(diagnostic);
  // The outcome was decided above and is what the log recorded: a cancel
  // landing while the files were written comes after the run had ended.
  auto l = live.lock();
  l->running = false;
  l->later.push_back([ended, code, number = l->run] { ended(code, number); });
}

namespace {
// Marks the run cancelled and stops its downloads; the setup, if it has
// started (null otherwise).
std::shared_ptr<term::Proc> markCancelled(Locked<Live>& live) {
  std::shared_ptr<term::Proc> p;
  std::function<void()> stopRun;
  {
    auto l = live.lock();
    p = l->proc;
    stopRun = l->stop;
    l->cancelled = true;
  }
  if (stopRun) stopRun();
  return p;
}
}  // namespace

void cancel(Locked<Live>& live) {
  if (auto p = markCancelled(live)) go([p] { p->Kill(); });
}

// The setup's lock is never held together with the run's.
void killBeforeExit(Locked<Live>& live) {
  if (!live.lock()->running) return;
  markCancelled(live);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::shared_ptr<term::Proc> p;
    {
      auto l = live.lock();
      if (!l->running) return;
      p = l->proc;
    }
    if (p) return p->Kill();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
}  // namespace run
