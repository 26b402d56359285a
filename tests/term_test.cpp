// The console runner with real programs in real pseudo terminals: output,
// exit codes, program lookup, terminal size, ending the whole tree, and end
// of stream while a left-over process still holds the terminal.
#include "term/term.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/tempdir.hpp"
#include "base/sys.hpp"
#include "term/common.hpp"

namespace {

using namespace std::chrono_literals;

std::string readAll(term::Proc& p) {
  std::string all;
  char buf[4096];
  for (;;) {
    auto n = p.Read(buf);
    if (!n) {
      ADD_FAILURE() << n.error().message;
      break;
    }
    if (*n == 0) break;
    all.append(buf, *n);
  }
  return all;
}

struct Ran {
  std::string output;
  int64_t code;
};

Ran run(const std::string& script, const std::string& dir = ".") {
  auto p = term::Start(dir, "sh", {"-c", script});
  if (!p) {
    ADD_FAILURE() << p.error().message;
    return {"", -1};
  }
  std::string out = readAll(**p);
  return {out, (*p)->Wait()};
}

// A process that has gone or is only a zombie waiting for its reaper.
bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  return line.substr(line.rfind(')') + 2, 1) == "Z";
}

// Bounded polling for something another process does.
bool eventually(const std::function<bool()>& done) {
  for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(10ms))
    if (done()) return true;
  return done();
}

std::vector<pid_t> pidsIn(const std::string& text) {
  std::vector<pid_t> pids;
  std::istringstream in(text);
  for (std::string word; in >> word;)
    if (word.rfind("pid=", 0) == 0) pids.push_back(std::stoi(word.substr(4)));
  return pids;
}

size_t openDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

TEST(Runner, OutputArrivesAsWritten) {
  // No output post-processing: a program's own CR LF stays CR LF.
  EXPECT_EQ(run("printf 'one\\ntwo\\r\\n'").output, "one\ntwo\r\n");
  ScopedEnv env("TRELKIN_LAUNCHER", "1");
  EXPECT_EQ(run("printf '%s' \"$TRELKIN_LAUNCHER\"").output, "1");
}

// With TRELKIN_PTY_DUMP=1 the bytes read are also written, as they came, to
// the dump file; otherwise the run is the one started and no file appears.
TEST(Runner, RawDumpOnlyWhenAskedFor) {
  TempDir dir;
  const std::string script = "printf '\\033[1m[1/2]\\033[0m caf\\303\\251\\r\\n50%%\\r'";
  for (const char* value : {"1", "0", ""}) {
    ScopedEnv env("TRELKIN_PTY_DUMP", value);
    std::string dump = (dir.path() / ("run-" + std::string(value) + ".raw")).string();
    auto started = term::Start(".", "sh", {"-c", script});
    ASSERT_TRUE(started) << started.error().message;
    auto p = term::Dumping(*started, dump);
    EXPECT_EQ(p == *started, std::string(value) != "1") << value;
    std::string out = readAll(*p);
    EXPECT_EQ(out, "\x1b[1m[1/2]\x1b[0m caf\xc3\xa9\r\n50%\r");
    EXPECT_EQ(p->Wait(), 0);
    EXPECT_EQ(readText(dump).value_or("(no file)"), std::string(value) == "1" ? out : "(no file)") << value;
  }
  ScopedEnv env("TRELKIN_PTY_DUMP", "1");
  auto started = term::Start(".", "sh", {"-c", "true"});
  ASSERT_TRUE(started);
  EXPECT_EQ(term::Dumping(*started, ""), *started);  // no log, no dump
  readAll(**started);
  (*started)->Wait();
}

TEST(Runner, ExitCodes) {
  const std::pair<std::string, int64_t> cases[] = {
      {"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -TERM $$", 128 + SIGTERM}};
  for (const auto& [script, code] : cases) EXPECT_EQ(run(script).code, code) << script;
}

TEST(Runner, TerminalOf250By50) {
  EXPECT_EQ(run("stty size").output, "50 250\n");
}

TEST(Runner, ProgramLookup) {
  TempDir dir;
  auto setup = dir.write("tools/setup.sh", "#!/bin/sh\nprintf '%s' \"$PWD\"\nexit 4\n");
  std::filesystem::permissions(setup, std::filesystem::perms::owner_all);
  auto p = term::Start(dir.str(), "tools/setup.sh", {});
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(readAll(**p), std::filesystem::canonical(dir.path()).string());
  EXPECT_EQ((*p)->Wait(), 4);

  size_t before = openDescriptors();
  for (const char* missing : {"no-such-program-anywhere", "tools/missing.sh"}) {
    auto q = term::Start(dir.str(), missing, {});
    ASSERT_FALSE(q) << missing;
    EXPECT_NE(q.error().message.find(missing), std::string::npos) << q.error().message;
  }
  // A bare name is never taken from the current folder through an empty,
  // "." or relative PATH entry.
  dir.write("trelkin-here", "#!/bin/sh\n");
  std::filesystem::permissions(dir.path() / "trelkin-here", std::filesystem::perms::owner_all);
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    ScopedEnv path("PATH", (":.:tools::" + sys::getEnv("PATH")).c_str());
    EXPECT_FALSE(term::Start(dir.str(), "trelkin-here", {}));
    EXPECT_FALSE(term::Command("trelkin-here", {}).Output());
    EXPECT_TRUE(term::Command("sh", {"-c", "true"}).Output());
  }
  std::filesystem::current_path(cwd);

  auto q = term::Start((dir.path() / "no-folder").string(), "sh", {"-c", "true"});
  ASSERT_FALSE(q);
  EXPECT_NE(q.error().message.find("chdir"), std::string::npos) << q.error().message;
  EXPECT_EQ(openDescriptors(), before);
}

TEST(Runner, KillEndsTheWholeTree) {
  // A plain child, a grandchild, children in their own session and in their
  // own process group, an orphan in its own session (setsid forks when its
  // caller leads a process group, as a job does under set -m), and a daemon
  // that leaves the session, closes the terminal and loses its parent.
  auto p = term::Start(".", "sh", {"-c",
                                   "sleep 1000 & echo pid=$!; "
                                   "sh -c 'sleep 1000 & echo pid=$!; wait' & "
                                   "setsid sleep 1000 & echo pid=$!; "
                                   "set -m; sleep 1000 & echo pid=$!; "
                                   "setsid sh -c 'echo pid=$$; exec sleep 1000' & "
                                   "(setsid sh -c 'echo pid=$$; exec sleep 1000 </dev/null >/dev/null 2>&1' &); "
                                   "echo ready; sleep 1000"});
  ASSERT_TRUE(p) << p.error().message;
  std::string seen;
  char buf[4096];
  while (seen.find("ready") == std::string::npos || pidsIn(seen).size() < 6) {
    auto n = (*p)->Read(buf);
    ASSERT_TRUE(n && *n > 0);
    seen.append(buf, *n);
  }
  std::thread killer([&] { (*p)->Kill(); });
  readAll(**p);
  killer.join();
  EXPECT_EQ((*p)->Wait(), 128 + SIGKILL);
  for (pid_t pid : pidsIn(seen)) EXPECT_TRUE(eventually([&] { return gone(pid); })) << pid;
}

TEST(Runner, KillAgainOrAfterTheEndIsHarmless) {
  auto p = term::Start(".", "sh", {"-c", "exec sleep 1000"});
  ASSERT_TRUE(p);
  (*p)->Kill();
  (*p)->Kill();
  readAll(**p);
  EXPECT_EQ((*p)->Wait(), 128 + SIGKILL);
  (*p)->Kill();

  auto q = term::Start(".", "sh", {"-c", "exit 5"});
  ASSERT_TRUE(q);
  readAll(**q);
  EXPECT_EQ((*q)->Wait(), 5);
  (*q)->Kill();
}

TEST(Runner, StreamEndsWhenTheSetupExitsThoughAChildHoldsTheTerminal) {
  // The left-over child ignores the hang-up that the session's end sends.
  Ran r = run("(trap '' HUP; exec sleep 1000) & echo pid=$!; head -c 200000 /dev/zero | tr '\\0' x");
  EXPECT_EQ(r.code, 0);
  auto pids = pidsIn(r.output);
  ASSERT_EQ(pids.size(), 1u) << r.output;
  EXPECT_EQ(r.output.size() - r.output.find('x'), 200000u);
  EXPECT_FALSE(gone(pids[0])) << "the runner must not end a left-over child";
  ::kill(pids[0], SIGKILL);
}

TEST(Runner, WritesReachTheProgram) {
  auto p = term::Start(".", "sh", {"-c", "stty -echo; echo ready; read line; echo got=$line"});
  ASSERT_TRUE(p);
  std::string seen;
  char buf[256];
  while (seen.find("ready") == std::string::npos) {
    auto n = (*p)->Read(buf);
    ASSERT_TRUE(n && *n > 0);
    seen.append(buf, *n);
  }
  auto w = (*p)->Write("hello\n");
  ASSERT_TRUE(w);
  EXPECT_EQ(*w, 6u);
  EXPECT_NE(readAll(**p).find("got=hello"), std::string::npos);
  EXPECT_EQ((*p)->Wait(), 0);
  EXPECT_GT((*p)->Pid(), 0);
}

TEST(Runner, WriteAfterTheEndFailsInsteadOfWaiting) {
  // A left-over child holds the terminal and reads nothing: once the setup
  // has ended, input that finds no room is refused rather than waited on.
  // (Without -icanon the terminal would drop what does not fit instead.)
  auto p = term::Start(".", "sh",
                       {"-c", "stty -icanon -echo; (trap '' HUP; exec sleep 1000) & echo pid=$!"});
  ASSERT_TRUE(p);
  auto pids = pidsIn(readAll(**p));
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_FALSE((*p)->Write(std::string(1 << 20, 'x')));
  EXPECT_EQ((*p)->Wait(), 0);
  ::kill(pids[0], SIGKILL);
}

// Runs only inside the helper process of DiesWithTheProgram: starts a tree,
// tells its pids and dies without cleaning up.
TEST(Runner, HelperThatDies) {
  if (!getenv("TERM_TEST_HELPER")) GTEST_SKIP() << "helper only";
  auto p = term::Start(".", "sh", {"-c", "echo pid=$$; sleep 1000 & echo pid=$!; wait"});
  ASSERT_TRUE(p);
  std::string seen;
  char buf[256];
  while (pidsIn(seen).size() < 2) {
    auto n = (*p)->Read(buf);
    ASSERT_TRUE(n && *n > 0);
    seen.append(buf, *n);
  }
  std::printf("%s\n", seen.c_str());
  std::fflush(stdout);
  std::_Exit(0);
}

TEST(Runner, DiesWithTheProgram) {
  auto self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto out = term::Command(self, {"--gtest_filter=Runner.HelperThatDies"})
                 .Env("TERM_TEST_HELPER=1")
                 .Output();
  ASSERT_TRUE(out) << out.error().message;
  auto pids = pidsIn(*out);
  ASSERT_EQ(pids.size(), 2u) << *out;
  for (pid_t pid : pids) EXPECT_TRUE(eventually([&] { return gone(pid); })) << pid;
}

TEST(Command, CapturesOutputWithItsEnvironment) {
  ScopedEnv env("TERM_TEST_VALUE", "old");
  auto out = term::Command("sh", {"-c", "printf '%s %s' \"$TERM_TEST_VALUE\" \"$TERM_TEST_NEW\""})
                 .Env("TERM_TEST_VALUE=new")
                 .Env("TERM_TEST_NEW=x y")
                 .Output();
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(*out, "new x y");

  auto failed = term::Command("sh", {"-c", "echo partial; exit 2"}).Output();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "sh ended with exit code 2");
  EXPECT_FALSE(term::Command("no-such-program-anywhere", {}).Output());
}

TEST(Command, EnvironmentEntriesReplaceTheirNamesakes) {
  const std::vector<std::string> base = {"Path=a", "=C:=C:\\x", "X=1"};
  EXPECT_EQ(term::mergeEnv(base, {"PATH=b"}, true),
            (std::vector<std::string>{"=C:=C:\\x", "X=1", "PATH=b"}));
  EXPECT_EQ(term::mergeEnv(base, {"PATH=b", "X=2"}, false),
            (std::vector<std::string>{"Path=a", "=C:=C:\\x", "PATH=b", "X=2"}));
}

}  // namespace
