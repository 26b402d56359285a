// The build run end to end: an App driven headlessly builds the embedded
// example project from fixture folders that a local server hands out as
// GitHub archives, and the real program is closed in the middle of a run.
#include <dbus/dbus.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "run/build.hpp"
#include "run/room.hpp"
#include "base/buildinfo.hpp"
#include "base/fatal.hpp"
#include "desktop/awake.hpp"
#include "desktop/dock.hpp"
#include "support/archives.hpp"
#include "support/busstandin.hpp"
#include "support/buildrun.hpp"
#include "support/eventually.hpp"
#include "support/headless.hpp"
#include "support/program.hpp"
#include "support/tmpfs.hpp"
#include "term/term.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
constexpr std::string_view arch =
#if defined(__aarch64__)
    "arm64";
#else
    "amd64";
#endif

const std::string notice = "Stopped. Build again to carry on: finished steps are kept.";

bool contains(const std::vector<std::string>& all, std::string_view part) {
  return std::ranges::any_of(all, [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

pid_t pidIn(const fs::path& file) {
  std::string text = readFile(file);
  return text.empty() ? -1 : std::stoi(text);
}

TEST(BuildRun, SucceedsWithItsStepsLogAndRevision) {
  BuildHarness h;
  auto& app = h.app;
  h.serveSetup("ok");
  app->project.st.Picked = std::vector<std::string>{"editor", "unknown", "music"};
  app->build();
  EXPECT_EQ(app->view.scr, scWork);
  h.runToEnd();

  EXPECT_EQ(app->view.scr, scDone);
  EXPECT_EQ(h.reason(), "");
  EXPECT_EQ(app->project.st.Built, commit);
  state saved;
  decodeState(readFile(app->project.stPath), saved);
  EXPECT_EQ(saved.Built, commit);
  EXPECT_EQ(app->project.launchers, (std::vector<std::string>{(h.project() / "out/editor.sh").string(),
                                                      (h.project() / "out/harbor.sh").string()}));
  {
    auto live = app->live.lock();
    EXPECT_EQ(live->step, 3);
    EXPECT_EQ(live->steps, 3);
    EXPECT_EQ(live->stepText, "Making launchers");
  }
  auto shown = h.lines();
  EXPECT_TRUE(contains(shown, "copy 100%"));
  EXPECT_FALSE(contains(shown, "copy 25%"));  // the counter overwrote itself on screen

  std::string header = "trelkin installer: trelkin-examples/harbor-lights at " + commit + ", linux/" +
                       std::string(arch) + "\ngame: " + h.game + "\nbuilding in: " + h.project().string() + "\n";
  std::string output = "Downloading trelkin-examples/harbor-lights (" + commit +
                       ")\nDownloading trelkin-examples/harbor-tools (main)\n\n> sh ./setup.sh " + h.game +
                       " music,editor\n[1/3] Checking the game\ngame: " + h.game +
                       "\nchoices: music,editor\n[2/3] Copying data\ncopy 25%\ncopy 50%\ncopy 75%\ncopy 100%\n"
                       "stamped by harbor-tools\n[3/3] Making launchers\nDone.\n";
  std::string log = readFile(app->logPath);
  ASSERT_TRUE(log.starts_with(header + output)) << log;
  EXPECT_TRUE(std::regex_match(log.substr(header.size() + output.size()), std::regex("\n== exit code 0 after \\d+s\n")))
      << log;
  EXPECT_TRUE(fs::path(app->logPath).parent_path() == fs::path(h.root) / "logs");
  EXPECT_NE(h.diagnostics().find("setup exit 0:  (its output: " + app->logPath + ")\n"), std::string::npos);

  // What the setup left running after a normal end is left alone.
  pid_t leftover = pidIn(h.project() / "background.pid");
  ASSERT_GT(leftover, 0);
  EXPECT_TRUE(alive(leftover));
  kill(leftover, SIGKILL);
}

TEST(BuildRun, FailuresShowTheirReason) {
  const std::string unsafe = "This installer's manifest is unsafe: ";
  const std::string notFound = "\"no-such-setup-program\": executable file not found in $PATH";
  struct Case {
    const char* what;
    const char* fixture;  // served as the project's source; null: none
    std::function<void(manifest&)> change;
    int64_t code;
    std::string reason;
    std::string said;  // in the output
    bool downloads;
  } cases[] = {
      {"no setup command", "ok", [](manifest& m) { m.Setup.clear(); }, -1,
       "This installer has no setup command for linux.", "", false},
      {"download 404", nullptr, [](manifest&) {}, -1,
       "Could not download trelkin-examples/harbor-lights. Check the internet connection and try again.",
       "downloading trelkin-examples/harbor-lights: 404 Not Found", true},
      {"program not found", "ok", [](manifest& m) { m.Setup = {{"default", {"no-such-setup-program"}}}; }, -1,
       "Could not start the setup: " + notFound, notFound, true},
      {"setup stopped", "fails", [](manifest&) {}, 3, "Missing game file", "Setup stopped: missing game file", true},
      {"no launchers", "no-launchers", [](manifest&) {}, 0, "", "[1/1] Nothing to make", true},
      {"repository name ..", "ok", [](manifest& m) { m.Repo = "trelkin-examples/.."; }, -1,
       unsafe + "repository \"trelkin-examples/..\" has an invalid name.",
       "repository \"trelkin-examples/..\" has an invalid name", false},
      {"repository without owner", "ok", [](manifest& m) { m.Sources[0].Repo = "harbor-tools"; }, -1,
       unsafe + "repository \"harbor-tools\" is not of the form owner/name.", "", false},
      {"folder climbing out", "ok", [](manifest& m) { m.Sources[0].Dir = "tools/../../../.bashrc.d"; }, -1,
       unsafe + "source folder \"tools/../../../.bashrc.d\" leaves the build folder.", "", false},
      {"absolute folder", "ok", [](manifest& m) { m.Sources[0].Dir = "/tmp/tools"; }, -1,
       unsafe + "source folder \"/tmp/tools\" is not relative to the build folder.", "", false},
      {"ref climbing", "ok", [](manifest& m) { m.Sources[0].Ref = "main/../../../evil"; }, -1,
       unsafe + "ref \"main/../../../evil\" has a \".\" or \"..\" element.", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BuildHarness h;
    if (c.fixture) h.serveSetup(c.fixture);
    c.change(h.app->project.m);
    h.app->build();
    h.runToEnd();
    EXPECT_EQ(h.app->view.scr, scFail);
    EXPECT_EQ(h.reason(), c.reason);
    EXPECT_TRUE(contains(h.lines(), c.said));
    EXPECT_EQ(!h.server.requested().empty(), c.downloads);
    EXPECT_NE(h.diagnostics().find("setup exit " + std::to_string(c.code) + ": " + c.reason + " (its output: " +
                                   h.app->logPath + ")\n"),
              std::string::npos);
  }
}

// finish as the build task calls it, without a log; its end goes to afterRun.
void finish(App& app, int64_t code) {
  run::finish(app.live, code, nullptr, {}, [&app](int64_t code, int64_t ended) { app.afterRun(code, ended); });
}

// finish and afterRun, as the build task and the UI thread call them, from
// the output's last lines, the exit code and whether the player stopped it.
TEST(BuildRun, FinishDerivesTheReasonAndTheScreen) {
  struct Case {
    const char* what;
    std::deque<std::string> lines;
    int64_t code;
    bool cancelled, launcher;
    std::string reason;
    screen scr;
    int64_t logged;  // the code in the diagnostic line
  } cases[] = {
      {"empty marker", {"Setup stopped:", ""}, 3, false, false, "The setup ended with exit code 3.", scFail, 3},
      {"last marker wins", {"Setup stopped: first", "x", "  Setup stopped: second  "}, 1, false, false, "Second",
       scFail, 1},
      {"non-ASCII first letter", {"Setup stopped: über-tool failed"}, 2, false, false, "Über-tool failed", scFail, 2},
      {"plain exit code", {"done"}, 127, false, false, "The setup ended with exit code 127.", scFail, 127},
      {"exit 0 without launchers", {"ok"}, 0, false, false, "", scFail, 0},
      {"exit 0 with launchers", {"Setup stopped: but it worked"}, 0, false, true, "But it worked", scDone, 0},
      {"cancelled", {"Setup stopped: killed"}, 137, true, false, "Stopped by the player", scStart, -2},
      {"cancelled after success", {}, 0, true, true, "Stopped by the player", scStart, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BuildHarness h;
    auto& app = h.app;
    if (c.launcher) h.home.write("trelkin/" + app->project.m.name() + "/out/harbor.sh", "");
    app->view.scr = scWork;
    {
      auto live = app->live.lock();
      live->lines = c.lines;
      live->running = true;
      live->cancelled = c.cancelled;
    }
    if (c.cancelled) app->view.scr = scStart;
    finish(*app, c.code);
    app->Update();
    EXPECT_EQ(h.reason(), c.reason);
    EXPECT_EQ(app->view.scr, c.scr);
    EXPECT_FALSE(h.running());
    EXPECT_NE(h.diagnostics().find("setup exit " + std::to_string(c.logged) + ": " + c.reason + "\n"),
              std::string::npos);
  }
}

TEST(BuildRun, CancelDuringADownload) {
  BuildHarness h;
  auto& app = h.app;
  serveStalled(h.server, app->project.m.Repo, commit);
  app->build();
  ASSERT_TRUE(eventually([&] { return !h.server.requested().empty(); }));
  app->cancel();
  EXPECT_EQ(app->view.scr, scStart);
  EXPECT_EQ(app->view.msg, notice);
  h.runToEnd();
  EXPECT_EQ(app->view.scr, scStart);
  EXPECT_EQ(h.reason(), "Stopped by the player");
  EXPECT_FALSE(contains(h.lines(), "> sh"));
  EXPECT_NE(h.diagnostics().find("setup exit -2: Stopped by the player (its output: "), std::string::npos);
}

TEST(BuildRun, CancelWhileTheSetupRunsEndsEveryProcessOfTheRun) {
  BuildHarness h;
  auto& app = h.app;
  h.serveSetup("hangs");
  app->build();
  ASSERT_TRUE(eventually([&] {
    app->Update();
    return fs::exists(h.project() / "ready");
  }));
  pid_t setup;
  {
    auto live = app->live.lock();
    ASSERT_TRUE(live->proc);
    setup = static_cast<pid_t>(live->proc->Pid());
  }
  pid_t child = pidIn(h.project() / "child.pid"), daemon = pidIn(h.project() / "daemon.pid");
  for (pid_t p : {setup, child, daemon}) ASSERT_TRUE(alive(p)) << p;

  app->cancel();
  EXPECT_EQ(app->view.scr, scStart);
  EXPECT_EQ(app->view.msg, notice);
  // The kill runs on a task of its own and the output is read to its end:
  // the run is still stopping.
  app->build();
  EXPECT_EQ(app->view.msg, "The last build is still stopping. Try again in a moment.");
  h.runToEnd();
  EXPECT_EQ(app->view.scr, scStart);
  EXPECT_NE(h.diagnostics().find("setup exit -2: Stopped by the player (its output: "), std::string::npos);
  for (pid_t p : {setup, child, daemon}) EXPECT_TRUE(eventually([&] { return !alive(p); }, 5s)) << p;
}

TEST(BuildRun, ClosingBeforeTheSetupIsInProcEndsEveryProcessOfTheRun) {
  BuildHarness h;
  auto& app = h.app;
  h.serveSetup("hangs");
  std::atomic<bool> held = false;
  // Holds the build task where the setup runs but proc is not yet set, until
  // the close has begun (or long enough for the test to see it fail).
  app->afterStart = [&] {
    held = true;
    eventually(
        [&] {
          auto live = app->live.lock();
          return live->cancelled;
        },
        10s);
  };
  app->build();
  ASSERT_TRUE(eventually([&] {
    app->Update();
    return held && fs::exists(h.project() / "ready");
  }, 60s));
  pid_t setup = pidIn(h.project() / "setup.pid"), child = pidIn(h.project() / "child.pid"),
        daemon = pidIn(h.project() / "daemon.pid");
  app->view.quitting = true;  // "Stop and quit"
  EXPECT_EQ(app->Update(), platform::Tick::stop);
  for (pid_t p : {setup, child, daemon}) EXPECT_TRUE(eventually([&] { return !alive(p); }, 5s)) << p;
  h.runToEnd();  // the build task still uses the record
}

// finish writes the log's trailer and launcher.log with the run's lock
// released, so a slow disk never holds up the window, which draws under that
// lock. launcher.log here is a FIFO nobody reads yet: its open waits for a
// reader. The run is over (running false, its end queued) only once the
// files are written.
TEST(BuildRun, FinishWritesItsFilesWithTheLockReleased) {
  TempDir config;
  ScopedEnv env("XDG_CONFIG_HOME", config.str().c_str());
  fs::create_directories(config.path() / "trelkin-launcher");
  const fs::path diagnostics = config.path() / "trelkin-launcher" / "launcher.log";
  ASSERT_EQ(mkfifo(diagnostics.c_str(), 0600), 0);
  Locked<run::Live> live;
  live.lock()->running = true;
  std::vector<int64_t> ended;
  std::jthread task([&] { run::finish(live, 3, nullptr, {}, [&](int64_t code, int64_t) { ended.push_back(code); }); });
  ASSERT_TRUE(eventually([&] { return !live.lock()->reason.english.empty(); }, 10s));
  EXPECT_TRUE(live.lock()->running);
  std::ifstream fifo(diagnostics);  // lets the write go on
  std::string line;
  std::getline(fifo, line);
  task.join();
  EXPECT_TRUE(line.ends_with(" setup exit 3: The setup ended with exit code 3.")) << line;
  auto l = live.lock();
  EXPECT_FALSE(l->running);
  ASSERT_EQ(l->later.size(), 1u);
  l->later[0]();
  EXPECT_EQ(ended, std::vector<int64_t>{3});
}

TEST(BuildRun, CancelAfterTheSetupEndedStillCountsAsStopped) {
  BuildHarness h;
  auto& app = h.app;
  // runBuild and finish called one after the other, as the build task does,
  // with the cancel in between.
  fs::create_directories(h.project());
  job j{.ctx = {}, .root = h.root, .dir = h.project().string(), .srcs = {}, .argv = {"sh", "-c", "exit 0"}};
  {
    auto live = app->live.lock();
    live->running = true;
    live->stop = [ctx = j.ctx]() mutable { ctx.request_stop(); };
  }
  int64_t code = run::runBuild(app->live, j, nullptr);
  EXPECT_EQ(code, 0);
  app->cancel();
  finish(*app, code);
  app->Update();
  EXPECT_EQ(app->view.scr, scStart);
  EXPECT_EQ(h.reason(), "Stopped by the player");
  EXPECT_NE(h.diagnostics().find("setup exit -2: Stopped by the player\n"), std::string::npos);
}

// A log whose first write is where the player's cancel lands: after the
// setup ended, while finish writes the log's trailer.
struct CancellingLog : std::stringbuf {
  std::function<void()> onWrite;
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (auto f = std::exchange(onWrite, nullptr)) f();
    return std::stringbuf::xsputn(s, n);
  }
};

TEST(BuildRun, ACancelWhileTheEndIsWrittenComesTooLate) {
  BuildHarness h;
  auto& app = h.app;
  h.home.write("trelkin/" + app->project.m.name() + "/out/harbor.sh", "");
  app->view.scr = scWork;
  app->live.lock()->running = true;
  CancellingLog written;
  written.onWrite = [&] { app->cancel(); };
  runLog log{.path = "run.log", .file = std::make_unique<std::fstream>()};
  log.file->std::ios::rdbuf(&written);
  run::finish(app->live, 0, &log, {}, [&app](int64_t code, int64_t ended) { app->afterRun(code, ended); });
  app->Update();
  // The screen tells what the log and the diagnostic line recorded.
  EXPECT_NE(written.str().find("== exit code 0 "), std::string::npos) << written.str();
  EXPECT_NE(h.diagnostics().find("setup exit 0: "), std::string::npos);
  EXPECT_EQ(app->view.scr, scDone);
  EXPECT_EQ(app->view.msg, "");
}

TEST(BuildRun, NoGameCopyNoRun) {
  BuildHarness h;
  auto& app = h.app;
  app->project.st.Game = (h.home.path() / "elsewhere").string();
  app->build();
  EXPECT_EQ(app->view.scr, scStart);
  EXPECT_EQ(app->view.msg, "");
  EXPECT_FALSE(h.running());
}

TEST(BuildRun, WithoutALogFileTheRunGoesOn) {
  BuildHarness h;
  auto& app = h.app;
  h.serveSetup("ok");
  fs::create_directories(h.root);
  h.home.write("trelkin/logs", "a file where the folder should be");
  app->build();
  EXPECT_EQ(app->logPath, "");
  h.runToEnd();
  EXPECT_EQ(app->view.scr, scDone);
  EXPECT_NE(h.diagnostics().find("setup exit 0: \n"), std::string::npos);
  kill(pidIn(h.project() / "background.pid"), SIGKILL);
}

// ---- room on the disk: the build root on a small file system of its own ----

constexpr uint64_t MB = uint64_t{1} << 20;

// Every file under folder, by its path relative to it.
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) found.push_back(fs::relative(e.path(), folder).string());
  return found;
}

TEST(BuildRun, TooLittleRoomStopsBeforeAnyDownload) {
  SmallDisk disk(8 * MB);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  BuildHarness h;
  h.serveSetup("ok");
  h.app->project.st.Root = (disk.path() / "trelkin").string();
  h.app->build();
  h.runToEnd();
  // The run's log, made before the check, takes a page of the 8.
  const std::string refusal = "Only " + std::to_string(*freeSpace(h.app->project.st.Root) / MB) + " MB are free in " +
                              h.app->project.st.Root + ". A build needs more room: free some space and build again.";
  EXPECT_EQ(h.app->view.scr, scFail);
  EXPECT_EQ(h.reason(), refusal);
  EXPECT_TRUE(contains(h.lines(), refusal));
  EXPECT_TRUE(h.server.requested().empty());
}

TEST(BuildRun, AFullDiskWhileUnpackingSaysSoAndLeavesNoCutFile) {
  SmallDisk disk(1 * MB);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  BuildHarness h;
  TempDir big;
  big.write("setup.sh", "echo never runs\n");
  big.write("data/big.bin", std::string(4 * MB, 'x'));
  serveProject(h.server, h.app->project.m.Repo, commit, big.path());
  h.app->project.st.Root = (disk.path() / "trelkin").string();
  h.app->roomNeeded = 0;
  h.app->build();
  h.runToEnd();
  EXPECT_EQ(h.app->view.scr, scFail);
  EXPECT_EQ(h.reason(), "The disk is full: trelkin-examples/harbor-lights could not be saved in " + h.app->project.st.Root +
                           ". Free some space and build again.");
  EXPECT_TRUE(contains(h.lines(), "No space left on device"));
  EXPECT_FALSE(contains(h.lines(), "> sh"));
  EXPECT_FALSE(fs::exists(h.project() / "data/big.bin"));
  for (const auto& file : filesIn(h.project())) EXPECT_EQ(file, "setup.sh");
}

// Each download goes to the temporary folder before it is unpacked: its disk
// is checked before the first download too, and named when it fills.
TEST(BuildRun, TheTemporaryFoldersDiskIsCheckedAndNamed) {
  SmallDisk disk(1 * MB);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string temp = disk.path().string();
  TempDir big;
  big.write("setup.sh", "echo never runs\n");
  std::mt19937 random(7);
  std::string noise(2 * MB, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  big.write("data/noise.bin", noise);  // no archive makes it smaller than the disk
  // Made here: the stand-in server would make it in the temporary folder.
  const std::string archive = zipFolder(big.path(), "harbor-lights-" + commit);
  struct {
    const char* what;
    uint64_t needed;
    std::string reason;
  } cases[] = {
      {"before the download", 8 * MB,
       "Only " + std::to_string(*freeSpace(temp) / MB) + " MB are free in " + temp +
           ". A build needs more room: free some space and build again."},
      {"while downloading", 0,
       "The disk is full: trelkin-examples/harbor-lights could not be saved in " + temp +
           ". Free some space and build again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BuildHarness h;
    ScopedEnv tmpdir("TMPDIR", temp.c_str());  // the harness's own folders stay on the big disk
    h.server.serve(archivePath(h.app->project.m.Repo, commit), archive);
    h.app->roomNeeded = c.needed;
    h.app->build();
    h.runToEnd();
    EXPECT_EQ(h.app->view.scr, scFail);
    EXPECT_EQ(h.reason(), c.reason);
    EXPECT_FALSE(fs::exists(h.project() / "data/noise.bin"));
  }
}

// A file the unpacking cannot write is named with the system's text; the
// network is not blamed.
TEST(BuildRun, AFileThatCannotBeUnpackedIsNamed) {
  BuildHarness h;
  TempDir source;
  source.write("setup.sh", "echo never runs\n");
  source.write("taken", "a file in the archive");
  serveProject(h.server, h.app->project.m.Repo, commit, source.path());
  fs::create_directories(h.project() / "taken" / "keep");  // a folder where the archive has a file
  h.app->build();
  h.runToEnd();
  EXPECT_EQ(h.app->view.scr, scFail);
  EXPECT_EQ(h.reason(), "Could not save trelkin-examples/harbor-lights: open " + (h.project() / "taken").string() +
                            ": Is a directory.");
}

TEST(BuildRun, ASetupThatFillsTheDiskGetsTheNearlyFullNote) {
  SmallDisk disk(2 * MB);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  BuildHarness h;
  h.serveSetup("fills");
  h.app->project.st.Root = (disk.path() / "trelkin").string();
  h.app->roomNeeded = 0;
  h.app->build();
  h.runToEnd();
  EXPECT_EQ(h.app->view.scr, scFail);
  EXPECT_EQ(h.reason(), "No room for the filler. The disk is nearly full: only 0 MB are free in " +
                            h.app->project.st.Root + ".");
  EXPECT_NE(h.diagnostics().find("setup exit 1: No room for the filler. The disk is nearly full"), std::string::npos);
}

// The file names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::ranges::sort(names);
  return names;
}

TEST(RunLog, ARunKeepsItsProjectsNewestLogsAndLeavesTheRestAlone) {
  // Earlier runs' logs stamped in a year before or after this run's: a
  // clock set back since then must not cost the new log.
  for (int year : {2020, 2099}) {
    SCOPED_TRACE(year);
    BuildHarness h;
    h.serveSetup("fails");
    auto logs = fs::path(h.root) / "logs";
    std::vector<std::string> earlier, kept;
    for (int i = 0; i < 25; i++)
      earlier.push_back("harbor-lights-" + std::to_string(year) + "0101-" + std::to_string(100000 + i) + ".log");
    kept.assign(earlier.end() - 19, earlier.end());
    for (const auto& name : earlier) h.home.write("trelkin/logs/" + name, "an earlier run");
    // Another project whose name begins with this one's, a report, and
    // names that only look like run logs.
    for (std::string other : {"harbor-lights-2-20200101-000000.log", "harbor-lights-2-20200101-000001.log",
                              "harbor-lights-2-20200101-000002.log", "harbor-lights-report-20200101-000000.zip",
                              "harbor-lights-2020010-1000000.log", "harbor-lights-20200101-000000.log.old",
                              "harbor-lights-2020o101-000000.log", "notes.txt"}) {
      h.home.write("trelkin/logs/" + other, "");
      kept.push_back(other);
    }
    h.app->build();
    h.runToEnd();
    kept.push_back(fs::path(h.app->logPath).filename().string());
    std::ranges::sort(kept);
    EXPECT_EQ(namesIn(logs), kept);
  }
}

TEST(SetupCommand, FillsGameAndChoicesInManifestOrder) {
  HeadlessApp app;
  app->project.m.Setup = {{"windows", {"cmd", "/c", "setup.cmd"}}, {"default", {"sh", "./setup.sh", "{game}/x{game}", "--targets={choices}"}}};
  app->project.st.Game = "/g";
  struct Case {
    std::optional<std::vector<std::string>> picked;
    std::string targets;
  } cases[] = {{std::nullopt, "--targets="},
               {std::vector<std::string>{}, "--targets="},
               {std::vector<std::string>{"editor", "nope", "hd", "editor"}, "--targets=hd,editor"}};
  for (const auto& c : cases) {
    app->project.st.Picked = c.picked;
    EXPECT_EQ(app->project.setupCommand(), (std::vector<std::string>{"sh", "./setup.sh", "/g/x/g", c.targets}));
  }
  EXPECT_EQ(app->project.m.Setup["default"][2], "{game}/x{game}");  // the manifest is left as it was
  app->project.m.Setup.erase("default");
  EXPECT_TRUE(app->project.setupCommand().empty());
}

TEST(RunLog, NameAndDuration) {
  ScopedEnv tz("TZ", "UTC");
  tzset();
  EXPECT_EQ(runLogName("harbor-lights", 1700000000), "harbor-lights-20231114-221320.log");
  struct Case {
    std::chrono::nanoseconds d;
    const char* text;
  } cases[] = {{0s, "0s"}, {999ms, "0s"}, {59s, "59s"}, {4min, "4m0s"}, {1h + 2min + 3s, "1h2m3s"}, {2h + 5s, "2h0m5s"}};
  for (const auto& c : cases) EXPECT_EQ(seconds(c.d), c.text);
}

// ---- the real program ----

// The real program with a saved state that names the game copy and the
// build root, the local server as every GitHub host, and no display.
struct Launcher : BuildHarness {
  TempDir config;

  std::unique_ptr<Program> start(const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& more = {}) {
    state st{.Root = root, .Game = game, .Built = "", .Picked = std::nullopt};
    config.write("trelkin-launcher/harbor-lights.json", encodeState(st));
    std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", config.str()},
                                           {"SDL_VIDEODRIVER", "dummy"},
                                           {"DISPLAY", ""},
                                           {"WAYLAND_DISPLAY", ""},
                                           {"TRELKIN_WEB_HOST", server.base()},
                                           {"TRELKIN_API_HOST", server.base()},
                                           {"TRELKIN_RAW_HOST", server.base()}};
    env.insert(more.begin(), more.end());
    return std::make_unique<Program>(TRELKIN_LAUNCHER_EXE, args, env);
  }

  // The program's per-run log, once there is one.
  std::string runLogText() {
    std::error_code none;
    for (const auto& e : fs::directory_iterator(fs::path(root) / "logs", none)) return readFile(e.path());
    return "";
  }
};

bool sanitizerSpoke(const std::string& output) {
  for (const char* sign : {"Sanitizer", "runtime error:", "LeakSanitizer"})
    if (output.find(sign) != std::string::npos) return true;
  return false;
}

TEST(Launcher, BuildFlagRunsTheBuildBeforeTheWindowAndToItsEnd) {
  Launcher h;
  h.serveSetup("ok");
  auto program = h.start({"--build"});
  ASSERT_TRUE(eventually([&] { return h.runLogText().find("== exit code 0 after") != std::string::npos; }, 60s));
  // The done screen's path saved the built revision.
  ASSERT_TRUE(eventually([&] {
    state saved;
    decodeState(readFile(h.config.path() / "trelkin-launcher/harbor-lights.json"), saved);
    return saved.Built == commit;
  }));
  program->signal(SIGTERM);  // the window system's close
  EXPECT_EQ(program->wait(30s), 0);
  EXPECT_FALSE(sanitizerSpoke(program->output())) << program->output();
  kill(pidIn(h.project() / "background.pid"), SIGKILL);
}

TEST(Launcher, ClosingInTheMiddleOfADownloadEndsCleanly) {
  Launcher h;
  auto& app = h.app;
  serveStalled(h.server, app->project.m.Repo, commit);
  auto program = h.start({"--build"});
  ASSERT_TRUE(eventually([&] { return !h.server.requested().empty(); }));
  std::this_thread::sleep_for(200ms);  // well into the transfer
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait(30s), 0);
  EXPECT_FALSE(sanitizerSpoke(program->output())) << program->output();
}

TEST(Launcher, ClosingInTheMiddleOfASetupEndsItsEveryProcess) {
  Launcher h;
  h.serveSetup("hangs");
  auto program = h.start({"--build"});
  ASSERT_TRUE(eventually([&] { return fs::exists(h.project() / "ready"); }, 60s));
  pid_t setup = pidIn(h.project() / "setup.pid"), child = pidIn(h.project() / "child.pid"),
        daemon = pidIn(h.project() / "daemon.pid");
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait(30s), 0);
  EXPECT_FALSE(sanitizerSpoke(program->output())) << program->output();
  for (pid_t p : {setup, child, daemon}) EXPECT_TRUE(eventually([&] { return !alive(p); }, 5s)) << p;
}
// ---- keeping the computer awake, with stand-ins on the private bus that
// tests/CMakeLists.txt starts (it serves as the system bus too) ----

const bool privateBus = std::getenv("TRELKIN_PRIVATE_BUS") != nullptr;
std::string sessionBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS"); }

// The desktop portal's Inhibit: each call gets a request handle, held
// until the caller closes it.
struct PortalStandIn : BusStandIn {
  static constexpr const char* handle = "/org/freedesktop/portal/desktop/request/1_1/awake";
  PortalStandIn()
      : BusStandIn(sessionBus(), "org.freedesktop.portal.Desktop", [](const Call& c, DBusMessage* reply) {
          if (c.member == "Inhibit") appendPath(reply, handle);
          return c.member == "Inhibit" || c.member == "Close";
        }) {}
  bool held() { return calls("Inhibit").size() > calls("Close").size(); }
};

// logind's Inhibit: each call gets the write end of a pipe; the hold lasts
// while any copy of it is open, which the read end tells.
// The read ends are made before the stand-in's thread starts serving and
// closed after it stops: it may serve a call at any time in between.
struct LogindReadEnds {
  std::mutex mu;
  std::vector<int> readEnds;
  ~LogindReadEnds() {
    for (int fd : readEnds) close(fd);
  }
};

struct LogindStandIn : LogindReadEnds, BusStandIn {
  LogindStandIn()
      : BusStandIn(sessionBus(), "org.freedesktop.login1", [this](const Call& c, DBusMessage* reply) {
          if (c.member != "Inhibit") return false;
          int ends[2];
          if (pipe(ends) != 0) return false;
          appendFd(reply, ends[1]);
          close(ends[1]);
          std::lock_guard lock(mu);
          readEnds.push_back(ends[0]);
          return true;
        }) {}
  bool held() {
    std::lock_guard lock(mu);
    return std::ranges::any_of(readEnds, [](int fd) {
      pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
      return poll(&p, 1, 0) == 0;
    });
  }
};

TEST(Awake, ThePortalIsAskedFirstAndTheRequestClosedAtTheEnd) {
  if (!privateBus) GTEST_SKIP() << "needs the private bus";
  PortalStandIn portal;
  LogindStandIn logind;
  ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", sessionBus().c_str());
  auto hold = keepAwake("Building Harbor Lights");
  ASSERT_TRUE(eventually([&] { return portal.held(); }));
  auto asked = portal.calls("Inhibit");
  EXPECT_EQ(asked[0].args, (std::vector<std::string>{"", "4", "reason=Building Harbor Lights"}));
  hold.reset();
  ASSERT_TRUE(eventually([&] { return !portal.held(); }));
  EXPECT_EQ(portal.calls("Close")[0].path, PortalStandIn::handle);
  EXPECT_TRUE(logind.calls().empty());
}

TEST(Awake, WithoutAPortalLogindsDescriptorIsHeld) {
  if (!privateBus) GTEST_SKIP() << "needs the private bus";
  LogindStandIn logind;
  ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", sessionBus().c_str());
  auto hold = keepAwake("Building Harbor Lights");
  ASSERT_TRUE(eventually([&] { return logind.held(); }));
  EXPECT_EQ(logind.calls("Inhibit")[0].args,
            (std::vector<std::string>{"sleep:idle", "trelkin-launcher", "Building Harbor Lights", "block"}));
  hold.reset();
  EXPECT_TRUE(eventually([&] { return !logind.held(); }));
}

// Each way a run ends gives the hold back: success, failure, cancel.
TEST(Awake, HeldWhileARunGoesOnAndGivenBackAtItsEnd) {
  if (!privateBus) GTEST_SKIP() << "needs the private bus";
  struct Case {
    const char* fixture;
    bool cancel;
    screen end;
  } cases[] = {{"waits", false, scDone}, {"fails", false, scFail}, {"hangs", true, scStart}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    PortalStandIn portal;
    BuildHarness h;
    h.serveSetup(c.fixture);
    h.app->build();
    EXPECT_TRUE(eventually([&] { return portal.held(); }));
    if (c.fixture == std::string("waits")) h.home.write("trelkin/harbor-lights/go", "");
    if (c.cancel) {
      ASSERT_TRUE(eventually([&] { return fs::exists(h.project() / "ready"); }, 60s));
      h.app->cancel();
    }
    h.runToEnd();
    EXPECT_EQ(h.app->view.scr, c.end);
    EXPECT_TRUE(eventually([&] { return !portal.held(); }));
    EXPECT_EQ(portal.calls("Inhibit").size(), 1u);
  }
}

TEST(Awake, ClosingTheProgramMidRunGivesTheHoldBack) {
  if (!privateBus) GTEST_SKIP() << "needs the private bus";
  LogindStandIn logind;
  Launcher h;
  h.serveSetup("hangs");
  auto program = h.start({"--build"}, {{"DBUS_SYSTEM_BUS_ADDRESS", sessionBus()}});
  ASSERT_TRUE(eventually([&] { return fs::exists(h.project() / "ready") && logind.held(); }, 60s));
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait(30s), 0);
  EXPECT_TRUE(eventually([&] { return !logind.held(); }));
}

// The player cancels a run and presses Build in the very tick in which the
// cancelled run ends: that end, taken after the new start, must leave the
// new run's hold alone.
TEST(Awake, AnOldRunsEndKeepsTheHoldOfTheRunStartedAfterIt) {
  if (!privateBus) GTEST_SKIP() << "needs the private bus";
  PortalStandIn portal;
  BuildHarness h;
  h.serveSetup("hangs");
  h.app->build();
  ASSERT_TRUE(eventually([&] { return fs::exists(h.project() / "ready"); }, 60s));
  h.app->cancel();
  ASSERT_TRUE(eventually([&] { return !h.running(); }));  // its end waits in the UI queue
  h.app->build();
  h.app->Update();  // takes the cancelled run's end
  EXPECT_TRUE(h.app->away.awake);
  ASSERT_TRUE(eventually([&] { return portal.calls("Inhibit").size() == 2 && portal.calls("Close").size() == 1; }));
  EXPECT_TRUE(portal.held());
  h.app->cancel();
  h.runToEnd();
  EXPECT_TRUE(eventually([&] { return !portal.held(); }));
}

// ---- a word when a run ends unwatched, from a stand-in notification service ----

struct NotificationsStandIn : BusStandIn {
  static constexpr uint32_t id = 7;
  NotificationsStandIn()
      : BusStandIn(sessionBus(), "org.freedesktop.Notifications", [](const Call& c, DBusMessage* reply) {
          if (c.member != "Notify") return false;
          uint32_t given = id;
          dbus_message_append_args(reply, DBUS_TYPE_UINT32, &given, DBUS_TYPE_INVALID);
          return true;
        }) {}
  // The summary of each notification, in order.
  std::vector<std::string> summaries() {
    std::vector<std::string> shown;
    for (const auto& c : calls("Notify")) shown.push_back(c.args.at(3));
    return shown;
  }
  void click() {
    DBusMessage* m = dbus_message_new_signal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                             "ActionInvoked");
    uint32_t about = id;
    const char* action = "default";
    dbus_message_append_args(m, DBUS_TYPE_UINT32, &about, DBUS_TYPE_STRING, &action, DBUS_TYPE_INVALID);
    emit(m);
  }
};

TEST(Notify, OneWordForAnUnwatchedSuccessOrFailureOnly) {
  if (!privateBus) GTEST_SKIP() << "needs the private bus";
  struct Case {
    const char* fixture;
    bool focused, cancel;
    std::vector<std::string> told;
  } cases[] = {
      {"waits", false, false, {"Harbor Lights is ready to play"}},
      {"fails", false, false, {"The build stopped: Missing game file"}},
      {"waits", true, false, {}},
      {"fails", true, false, {}},
      {"hangs", false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.focused ? ", in front" : ", behind"));
    NotificationsStandIn service;
    BuildHarness h;
    h.startRun(c.fixture, c.focused);
    if (c.cancel) {
      ASSERT_TRUE(eventually([&] { return fs::exists(h.project() / "ready"); }, 60s));
      h.app->cancel();
    }
    h.runToEnd();
    if (c.told.empty()) std::this_thread::sleep_for(300ms);  // time enough for a word that should not come
    else ASSERT_TRUE(eventually([&] { return !service.summaries().empty(); }));
    EXPECT_EQ(service.summaries(), c.told);
  }
}

TEST(Notify, AClickOnTheWordRaisesTheWindow) {
  if (!privateBus) GTEST_SKIP() << "needs the private bus";
  NotificationsStandIn service;
  BuildHarness h;
  h.startRun("waits", false);
  h.runToEnd();
  ASSERT_TRUE(eventually([&] { return !service.summaries().empty(); }));
  auto notify = service.calls("Notify")[0].args;
  EXPECT_EQ(notify[0], "Harbor Lights");
  EXPECT_EQ(notify[5], "default");  // the action a click invokes
  EXPECT_FALSE(h.app->win.raise);
  service.click();
  EXPECT_TRUE(eventually([&] {
    h.app->Update();
    return h.app->win.raise;
  }));
}

// A service that keeps its notifications until they are dismissed never
// says that one closed: the task waiting for a click stops once the window
// comes to the front, or once the next run's word takes the place of its own.
TEST(Notify, TheWaitForAClickEndsInFrontOrWhenTheNextWordReplacesIt) {
  if (!privateBus) GTEST_SKIP() << "needs the private bus";
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "window in front");
    NotificationsStandIn service;
    BuildHarness h;
    h.startRun("waits", false);
    h.runToEnd();
    ASSERT_TRUE(eventually([&] { return service.calls("Notify").size() == 1; }));
    const std::string waiter = service.calls("Notify")[0].sender;
    EXPECT_TRUE(onBus(sessionBus(), waiter));
    if (replaced) {
      h.startRun("fails", false);
      h.runToEnd();
      ASSERT_TRUE(eventually([&] { return service.calls("Notify").size() == 2; }));
      EXPECT_EQ(service.calls("Notify")[1].args.at(1), std::to_string(NotificationsStandIn::id));  // replaces_id
    } else {
      h.app->win.focused = true;
      h.app->Update();
    }
    EXPECT_TRUE(eventually([&] { return !onBus(sessionBus(), waiter); }));
  }
}

// ---- the run's progress on the dock, heard by a stand-in dock ----

// A dock: it hears the launcher-entry signals and keeps each as
// {URI, "progress=...", "progress-visible=...", "urgent=..."}.
struct DockListener : BusStandIn {
  DockListener() : BusStandIn(sessionBus(), "org.trelkin.test.Dock") {
    listen("type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'");
  }
  std::vector<std::vector<std::string>> updates() {
    std::vector<std::vector<std::string>> heard;
    for (const auto& c : calls("Update")) heard.push_back(c.args);
    return heard;
  }
  std::vector<std::string> last() {
    auto heard = updates();
    return heard.empty() ? std::vector<std::string>{} : heard.back();
  }
};

std::vector<std::string> entry(const std::string& progress, bool visible, bool urgent) {
  return {"application://" + std::string(buildinfo::appId) + ".desktop", "progress=" + progress,
          std::string("progress-visible=") + (visible ? "true" : "false"),
          std::string("urgent=") + (urgent ? "true" : "false")};
}

// Drives the loop until the dock last heard want.
bool dockHears(BuildHarness& h, DockListener& dock, const std::vector<std::string>& want) {
  return eventually([&] {
    h.app->Update();
    return dock.last() == want;
  });
}

// A run of the "waits" fixture, held at its first step until its go file exists.
bool waitingAtTheFirstStep(BuildHarness& h) {
  h.serveSetup("waits");
  h.app->build();
  return eventually([&] {
    h.app->Update();
    auto live = h.app->live.lock();
    return live->steps == 2;
  }, 60s);
}

TEST(Dock, ProgressRisesThroughTheStepsAndHidesAtTheEnd) {
  if (!privateBus) GTEST_SKIP() << "needs the private bus";
  DockListener dock;
  BuildHarness h;
  ASSERT_TRUE(waitingAtTheFirstStep(h));
  ASSERT_TRUE(dockHears(h, dock, entry("0.000000", true, false))) << testing::PrintToString(dock.last());
  size_t held = dock.updates().size();
  h.home.write("trelkin/harbor-lights/go", "");
  h.runToEnd();
  ASSERT_EQ(h.app->view.scr, scDone);
  ASSERT_TRUE(dockHears(h, dock, entry("0.000000", false, false)));
  auto heard = dock.updates();
  std::vector<std::vector<std::string>> after(heard.begin() + static_cast<std::ptrdiff_t>(held), heard.end());
  EXPECT_EQ(after, (std::vector<std::vector<std::string>>{entry("0.500000", true, false),
                                                          entry("0.000000", false, false)}));
  // Told only of changes: never the same twice running.
  for (size_t i = 1; i < heard.size(); i++) EXPECT_NE(heard[i], heard[i - 1]) << i;
}

// Explorer makes the taskbar button again, empty, when it restarts: the
// state it showed is given again, though it has not changed.
TEST(Dock, ShownAgainOnAButtonMadeAgain) {
  struct Recorder : Dock {
    std::vector<Progress> shown;
    void show(const Progress& p, void*) override { shown.push_back(p); }
  };
  auto recorder = std::make_shared<Recorder>();
  BuildHarness h;
  h.app->away.dock = recorder;
  ASSERT_TRUE(waitingAtTheFirstStep(h));
  h.app->Update();
  size_t shown = recorder->shown.size();
  h.app->Update();
  EXPECT_EQ(recorder->shown.size(), shown) << "an unchanged state is not given again";
  h.app->win.taskbarButtons++;
  h.app->Update();
  ASSERT_EQ(recorder->shown.size(), shown + 1);
  EXPECT_EQ(recorder->shown.back(), recorder->shown[shown - 1]);
  h.home.write("trelkin/harbor-lights/go", "");
  h.runToEnd();
}

// A run that ends behind other windows asks for attention until the window
// comes to the front; a cancel, or a run watched to its end, never does.
TEST(Dock, UrgentWhenARunEndsUnwatched) {
  if (!privateBus) GTEST_SKIP() << "needs the private bus";
  struct Case {
    const char* fixture;
    bool focused, cancel, urgent;
  } cases[] = {
      {"waits", false, false, true},
      {"fails", false, false, true},
      {"waits", true, false, false},
      {"hangs", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.focused ? ", in front" : ", behind"));
    DockListener dock;
    BuildHarness h;
    h.startRun(c.fixture, c.focused);
    if (c.cancel) {
      ASSERT_TRUE(eventually([&] {
        h.app->Update();  // the dock is shown the run before it is cancelled
        return fs::exists(h.project() / "ready");
      }, 60s));
      h.app->cancel();
    }
    h.runToEnd();
    std::string share = h.app->view.scr == scFail ? "1.000000" : "0.000000";  // a failure is shown full
    ASSERT_TRUE(dockHears(h, dock, entry(share, false, c.urgent))) << testing::PrintToString(dock.last());
    if (!c.urgent) continue;
    h.app->win.focused = true;
    EXPECT_TRUE(dockHears(h, dock, entry(share, false, false)));
  }
}

}  // namespace

// libdbus ends the program on text that is not UTF-8, and a title, a
// launcher's or a folder's name may hold any byte: each string reaches the
// bus with U+FFFD in place of a bad byte.
TEST(Notify, BytesThatAreNotUtf8ReachTheBusAsReplacementCharacters) {
  if (!privateBus) GTEST_SKIP() << "needs the private bus";
  {
    LogindStandIn logind;
    ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", sessionBus().c_str());
    auto hold = keepAwake("Building Caf\xE9");
    ASSERT_TRUE(eventually([&] { return !logind.calls("Inhibit").empty(); }));
    EXPECT_EQ(logind.calls("Inhibit")[0].args.at(2), "Building Caf\uFFFD");
  }
  PortalStandIn portal;
  NotificationsStandIn service;
  DockListener dock;
  BuildHarness h;
  h.app->project.m.Title = "Caf\xE9 Lights";
  h.startRun("waits", false);
  ASSERT_TRUE(eventually([&] { return portal.held(); }));
  EXPECT_EQ(portal.calls("Inhibit")[0].args.at(2), "reason=Building Caf\uFFFD Lights");
  h.runToEnd();
  ASSERT_TRUE(eventually([&] { return !service.summaries().empty(); }));
  EXPECT_EQ(service.calls("Notify")[0].args.at(0), "Caf\uFFFD Lights");
  EXPECT_EQ(service.summaries()[0], "Caf\uFFFD Lights is ready to play");

  openDock("trelkin\xE9")->show(Progress{}, nullptr);
  EXPECT_TRUE(eventually([&] {
    return std::ranges::any_of(dock.updates(),
                               [](const auto& u) { return u.at(0) == "application://trelkin\uFFFD.desktop"; });
  }));
}
