// The diagnostic log, the fatal path and guard.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "base/fatal.hpp"
#include "support/tempdir.hpp"

namespace {
// Checks the text of the log file on disk together with the exit code and standard error of a
// dying process. The fixture points the configuration folder at a temporary one before each test
// body runs, so log() reads back just what that test wrote. Tests that end the process run it as a
// death test in a child, and the parent then reads the log the child left. The folder is declared
// before the variable that takes its path.
class FatalTest : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.str().c_str()};
  ScopedEnv noDisplay{"DISPLAY", nullptr};
  ScopedEnv noWayland{"WAYLAND_DISPLAY", nullptr};
  std::string log() const { return readFile(dir.path() / "trelkin-launcher" / "launcher.log"); }
};

TEST(Rfc3339, LocalTimeWithOffsetOrZ) {
  struct Case {
    const char* tz;
    const char* stamp;
  } cases[] = {
      {"UTC0", "2024-03-14T08:26:53Z"},
      {"CET-1", "2024-03-14T09:26:53+01:00"},
      {"<-0330>3:30", "2024-03-14T04:56:53-03:30"},
      {"<+0545>-5:45", "2024-03-14T14:11:53+05:45"},
  };
  // POSIX zone strings count west as positive, so "CET-1" is one hour east of UTC and 08:26:53
  // becomes 09:26:53+01:00.
  for (const auto& c : cases) {
    ScopedEnv tz("TZ", c.tz);
    tzset();
    EXPECT_EQ(rfc3339(1710404813), c.stamp) << c.tz;
  }
  // The last ScopedEnv has ended by now, so the C library must read the zone again.
  tzset();
}

TEST_F(FatalTest, NoteAppendsOneEntryPerCall) {
  note("start a");
  note("two\nlines");
  std::string text = log();
  // One line end from the first entry and two from the second, whose own line break stays as it
  // is.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
  // "YYYY-MM-DDTHH:MM:SS" then an offset or Z, a space and the message.
  auto first = text.substr(0, text.find('\n'));
  EXPECT_EQ(first.substr(first.find(' ')), " start a");
  EXPECT_EQ(first[10], 'T');
  EXPECT_NE(text.find(" two\nlines\n"), std::string::npos);
}

TEST_F(FatalTest, LogMovesToTheTemporaryFolderWithoutAConfigurationFolder) {
  TempDir tmp;
  ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv noHome("HOME", nullptr);
  ScopedEnv tmpdir("TMPDIR", tmp.str().c_str());
  EXPECT_EQ(logPath(), (tmp.path() / "trelkin-launcher" / "launcher.log").string());
  note("here");
  EXPECT_NE(readFile(tmp.path() / "trelkin-launcher" / "launcher.log").find(" here\n"), std::string::npos);
}

TEST_F(FatalTest, AnUnwritableLogDropsEntriesQuietly) {
  // A folder in the log file's place makes opening it for writing fail.
  std::filesystem::create_directories(dir.path() / "trelkin-launcher" / "launcher.log");
  note("lost");  // must neither throw nor crash
  SUCCEED();
}

TEST_F(FatalTest, FatalLogsReportsAndExitsWithOne) {
  // The box the shell hands over shows the text after standard error has it.
  auto box = [](const std::string& text) { std::fputs(("box: " + text + "\n").c_str(), stderr); };
  // The comma expression runs in the child process, so the alert set here does not reach other
  // tests.
  EXPECT_EXIT((setAlert(box), fatal(Error("launcher.json: bad"))), ::testing::ExitedWithCode(1),
              "launcher.json: bad\nbox: The installer stopped: launcher.json: bad\n\nDetails: .*launcher.log");
  EXPECT_NE(log().find(" stopped: launcher.json: bad\n"), std::string::npos);
}

TEST_F(FatalTest, GuardTurnsAnExceptionOnABackgroundThreadIntoTheFatalPath) {
  // The sleep only keeps the main thread waiting; the background thread must end the process
  // before it is over.
  EXPECT_EXIT(
      {
        go([] { throw std::runtime_error("boom"); });
        std::this_thread::sleep_for(std::chrono::seconds(30));
      },
      ::testing::ExitedWithCode(1), "boom");
  std::string text = log();
  auto panic = text.find(" panic: boom\n");
  ASSERT_NE(panic, std::string::npos) << text;
  // The searched text is 13 characters long, so panic + 13 is where the next line starts; a line
  // end right there would mean an empty line.
  EXPECT_GT(text.find('\n', panic + 13), panic + 13) << "a stack trace follows";
  EXPECT_NE(text.find(" stopped: boom\n"), std::string::npos);
}

TEST_F(FatalTest, GuardWithAnEmptyFailureText) {
  // The empty pattern accepts whatever is on standard error, so the log entries below carry the
  // check.
  EXPECT_EXIT(guard([] { throw std::runtime_error(""); }), ::testing::ExitedWithCode(1), "");
  std::string text = log();
  EXPECT_NE(text.find(" panic: \n"), std::string::npos) << text;
  EXPECT_NE(text.find(" stopped: \n"), std::string::npos) << text;
}

TEST_F(FatalTest, GuardIsSilentOnANormalExit) {
  bool ran = false;
  guard([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(log(), "");
}
}  // namespace
