// Start-up of the real program: flags, the start entry, a broken manifest.
#include <gtest/gtest.h>

#include "support/run.hpp"
#include "support/tempdir.hpp"

namespace {
// Runs the program as a child process with a configuration folder made fresh for the test, so
// log() holds what that test's own starts wrote.
class StartupTest : public ::testing::Test {
 protected:
  TempDir config;
  TempDir shots;
  // The empty display variables keep the child off the desktop of whoever runs the tests. config
  // has to be declared above env, because this initialiser reads its path.
  std::map<std::string, std::string> env{
      {"XDG_CONFIG_HOME", config.str()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
  std::string log() const { return readFile(config.path() / "trelkin-launcher" / "launcher.log"); }
  RunResult run(const std::string& exe, const std::vector<std::string>& args) {
    return runProgram(exe, args, env);
  }
};

TEST_F(StartupTest, HelpListsTheThreeFlagsAndExitsZero) {
  RunResult r = run(TRELKIN_LAUNCHER_EXE, {"-h"});
  EXPECT_EQ(r.status, 0);
  for (const char* text : {"-shots", "-build", "-all", "render each screen into this folder as a PNG, then quit"})
    EXPECT_NE(r.output.find(text), std::string::npos) << text;
  EXPECT_EQ(log(), "") << "help is answered before the log is touched";
}

TEST_F(StartupTest, BadCommandLinesExitTwo) {
  // In order: an unknown flag, a switch given a value that is neither true nor false, and a flag
  // whose value is missing.
  for (std::vector<std::string> args : {std::vector<std::string>{"-nope"}, {"-all=maybe"}, {"-shots"}}) {
    RunResult r = run(TRELKIN_LAUNCHER_EXE, args);
    EXPECT_EQ(r.status, 2) << args[0] << ": " << r.output;
    EXPECT_NE(r.output.find("-build"), std::string::npos) << "the flag list follows the error";
  }
}

TEST_F(StartupTest, TwoStartsLeaveTwoStartEntriesOlderFirst) {
  // The two starts also cover both spellings of a flag's value: as the next argument and after
  // "=".
  ASSERT_EQ(run(TRELKIN_LAUNCHER_EXE, {"--shots", shots.str()}).status, 0);
  ASSERT_EQ(run(TRELKIN_LAUNCHER_EXE, {"--shots=" + shots.str()}).status, 0);
  std::string text = log();
  const std::string entry = std::string(" start ") + TRELKIN_LAUNCHER_EXE + " dev (";
  auto first = text.find(entry);
  ASSERT_NE(first, std::string::npos) << text;
  // Searching from first + 1 keeps the first entry from being found again.
  auto second = text.find(entry, first + 1);
  ASSERT_NE(second, std::string::npos) << text;
  // Each entry: stamp, space, "start <path> <version> (<40 hex digits>)".
  for (auto at : {first, second}) {
    // rfind gives npos when the entry is on the log's first line, which then begins at 0.
    auto lineStart = text.rfind('\n', at);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    // The stamp's date, as in 2000-01-31, fills indexes 0 to 9, so the T is at 10.
    EXPECT_EQ(text[lineStart + 10], 'T');
    auto close = text.find(')', at);
    // entry ends with "(", so at + entry.size() is the first digit and the difference counts the
    // digits up to ")".
    EXPECT_EQ(close - (at + entry.size()), 40u);
  }
}

TEST_F(StartupTest, ABrokenEmbeddedManifestStopsWithStatusOne) {
  RunResult r = run(TRELKIN_BROKEN_EXE, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("launcher.json: "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("parse error"), std::string::npos) << r.output;
  EXPECT_NE(log().find(" stopped: launcher.json: "), std::string::npos) << log();
}
}  // namespace
