// Starting a launcher, opening with the desktop's opener, and the detached
// start both use.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <sstream>

#include "desktop/play.hpp"
#include "desktop/spawn.hpp"
#include "support/eventually.hpp"
#include "support/headless.hpp"
#include "ui/browse.hpp"

namespace fs = std::filesystem;

namespace {
fs::path script(const TempDir& dir, const std::string& name, const std::string& body) {
  auto p = dir.write(name, "#!/bin/sh\n" + body);
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

// Shell lines that write what command prints to out all at once, so the
// test sees either no file or the whole of it.
std::string reportTo(const fs::path& out, const std::string& command) {
  std::string o = "'" + out.string() + "'", tmp = "'" + out.string() + ".tmp'";
  return "(" + command + ") > " + tmp + "\nmv " + tmp + " " + o + "\n";
}

// Reaped: not even a zombie is left under that id.
bool reaped(const std::string& pid) { return !fs::exists("/proc/" + pid); }

std::string waitForFile(const fs::path& p) {
  EXPECT_TRUE(eventually([&] { return fs::exists(p); })) << p;
  return readFile(p);
}
}  // namespace

TEST(Play, launcherRunsInItsFolderWithoutWaitingAndIsReaped) {
  TempDir tmp;
  auto out = tmp.path() / "out";
  // The launcher reports, then waits for the test: play must not wait for it.
  auto launcher = script(tmp, "my $game %1/Play It.sh",
                         reportTo(out, "printf '%s\\n%s\\n%s\\n' \"$(pwd)\" \"$TRELKIN_LAUNCHER\" $$") +
                             "while [ ! -e '" + (tmp.path() / "go").string() + "' ]; do sleep 0.01; done\n");
  HeadlessApp app;
  app->view.msg = "earlier";
  app->play(launcher.string());
  std::string seen = waitForFile(out);
  EXPECT_EQ(app->view.msg, "earlier");
  std::istringstream lines(seen);
  std::string dir, flag, pid;
  std::getline(lines, dir);
  std::getline(lines, flag);
  std::getline(lines, pid);
  EXPECT_EQ(dir, launcher.parent_path().string());
  EXPECT_EQ(flag, "1");
  EXPECT_FALSE(reaped(pid)) << "still running";
  tmp.write("go", "");
  EXPECT_TRUE(eventually([&] { return reaped(pid); })) << "left as a zombie";
}

TEST(Play, launcherGoneSinceItWasFoundIsReported) {
  TempDir tmp;
  auto launcher = script(tmp, "game/start.sh", "exit 0\n");
  fs::remove(launcher);
  HeadlessApp app;
  app->play(launcher.string());
  EXPECT_EQ(app->view.msg, "Could not start it: " + launcher.string() + ": No such file or directory");
}

TEST(Open, handsTheTextToTheOpenerAsOneArgumentWithoutAShell) {
  TempDir tmp;
  auto out = tmp.path() / "args";
  script(tmp, "bin/xdg-open",
         reportTo(out, "for a in \"$@\"; do printf '[%s]' \"$a\"; done"));
  ScopedEnv path("PATH", ((tmp.path() / "bin").string() + ":/usr/bin:/bin").c_str());
  struct Case {
    std::string text;
    bool page;  // given to openPage as well
  } cases[] = {
      {"/home/me/My Games/a $(touch x) `y`;z", false},
      {"https://example.com/a b?c=$HOME&d='e'", true},
  };
  for (const auto& c : cases) {
    fs::remove(out);
    if (c.page) EXPECT_TRUE(openPage(c.text));
    else open(c.text);
    EXPECT_EQ(waitForFile(out), "[" + c.text + "]");
  }
}

TEST(Open, missingOpenerFailsSilently) {
  TempDir empty;
  ScopedEnv path("PATH", empty.str().c_str());
  open("/tmp");  // nothing to see; it must merely return
}

TEST(StartDetached, failuresAreErrors) {
  TempDir tmp;
  auto ok = script(tmp, "ok.sh", "exit 0\n");
  struct Case {
    std::string program, dir, error;
  } cases[] = {
      {"no-such-program-here", "", "\"no-such-program-here\": executable file not found in $PATH"},
      {ok.string(), (tmp.path() / "gone").string(), "start " + ok.string() + ": No such file or directory"},
      {"/bin/true", tmp.str(), ""},
  };
  for (const auto& c : cases) {
    auto r = startDetached(c.program, {}, c.dir);
    EXPECT_EQ(r ? "" : r.error().message, c.error) << c.program << " in " << c.dir;
  }
}

// A bare name is looked for in PATH's absolute entries only: an empty or
// relative entry would run a program of that name from the current folder.
TEST(StartDetached, neverFindsAProgramThroughTheCurrentFolder) {
  TempDir tmp;
  // A name that no system folder holds, so only the current folder could give it.
  const std::string name = "trelkin-test-opener";
  script(tmp, name, "exit 0\n");
  script(tmp, "bin/" + name, "exit 0\n");
  auto cwd = fs::current_path();
  fs::current_path(tmp.path());
  for (std::string path : {"", ":/usr/bin", "/usr/bin::/bin", ".", "bin"}) {
    ScopedEnv env("PATH", path.c_str());
    EXPECT_FALSE(startDetached(name, {"/tmp"})) << "PATH=" << path;
  }
  fs::current_path(cwd);
}

TEST(StartDetached, childStartsWithDefaultSignalsAndNothingBlocked) {
  TempDir tmp;
  auto out = tmp.path() / "status";
  auto child = script(tmp, "child.sh",
                      reportTo(out, "grep -E '^Sig(Blk|Ign)' /proc/self/status"));
  sigset_t usr1, old;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old);
  auto oldPipe = signal(SIGPIPE, SIG_IGN);
  auto r = startDetached(child.string(), {});
  signal(SIGPIPE, oldPipe);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(r) << r.error().message;
  std::istringstream status(waitForFile(out));
  std::string name;
  unsigned long long blocked = 1, ignored = 1;
  status >> name >> std::hex >> blocked >> name >> ignored;
  EXPECT_EQ(blocked, 0u);
  // Signals 1 to 31; the C library keeps two real-time signals of its own.
  EXPECT_EQ(ignored & 0x7fffffff, 0u);
}
