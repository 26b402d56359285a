// Desktop shortcuts: the Exec quoting, the slug, and the entry files that
// the Linux branch writes into a temporary home.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "desktop/shortcuts.hpp"
#include "support/headless.hpp"
#include "support/run.hpp"

namespace fs = std::filesystem;

// Two layers of escaping stack up. A dollar sign first gets a backslash for the quoted command
// line, then that backslash is doubled for the string value, so $HOME ends as \\$HOME. A backslash
// in the path goes from one to two to four. A percent sign is doubled instead, and an empty path
// still yields a pair of quotes.
TEST(DesktopExec, quotesForTheCommandLineThenForTheStringValue) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/home/me/My Games/play.sh", R"("/home/me/My Games/play.sh")"},
      {"/a/$HOME/b", R"("/a/\\$HOME/b")"},
      {"/a/100%/b%f", R"("/a/100%%/b%%f")"},
      {"/a/`id`", R"("/a/\\`id\\`")"},
      {R"(/a/say "hi")", R"("/a/say \\"hi\\"")"},
      {R"(/a\b)", R"("/a\\\\b")"},
      {R"(\$)", R"("\\\\\\$")"},  // one pass: the backslash added for $ is not doubled again
      {"/spiele/größe/ünd.sh", "\"/spiele/größe/ünd.sh\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopExec(c.in), c.out) << c.in;
}

// A run of other characters becomes one dash, and dashes at either end are dropped: "  --Run__2  "
// gives "run-2", and the two adjacent letters öß in "Größe" give a single dash. Input with no
// usable character gives an empty slug.
TEST(Slug, lowerCaseLettersDigitsAndSingleDashes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Play It (Now)", "play-it-now"},
      {"  --Run__2  ", "run-2"},
      {"Größe Spiel", "gr-e-spiel"},  // letters outside ASCII become dashes
      {"\xE2\x84\xAA" "elvin", "kelvin"},  // the Kelvin sign's lower case is a plain k
      {"(!) ...", ""},
      {"a\xFF" "b", "a-b"},  // a byte that is no character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(slug(c.in), c.out) << c.in;
}

// Only the last extension is dropped, so archive.tar.sh keeps ".tar", and a dot in a folder's
// name, as in /x.y/start, cuts nothing.
TEST(Entry, nameAndFileNameComeFromTheLauncher) {
  EXPECT_EQ(entryFileName("demo", "/x/Play It (Now).sh"), "demo-play-it-now.desktop");
  EXPECT_EQ(desktopEntry("/g/my game/Play It (Now).sh"),
            "[Desktop Entry]\nType=Application\nName=Play It (Now)\nExec=\"/g/my game/Play It (Now).sh\"\n"
            "Path=/g/my game\nTerminal=false\n");
  EXPECT_EQ(launcherTitle("/x.y/start"), "start");
  EXPECT_EQ(launcherTitle("/x/archive.tar.sh"), "archive.tar");
}

namespace {
// A home folder, a project with launchers whose paths hold a blank, a
// dollar sign and a percent sign, and a stand-in xdg-user-dir that prints
// what the test asks for.
class Desktop : public ::testing::Test {
 protected:
  // Declared first because the members below build their values from its path. HOME and PATH are
  // already set when the app is constructed.
  TempDir tmp;
  ScopedEnv home{"HOME", tmp.str().c_str()};
  ScopedEnv path{"PATH", (tmp.str() + "/bin:/usr/bin:/bin").c_str()};
  HeadlessApp app;
  fs::path project = tmp.path() / "games/my $game %1";
  fs::path menu = tmp.path() / ".local/share/applications";

  // The umask belongs to the whole process, so TearDown must put the old one back for later tests.
  mode_t umaskBefore = ::umask(022);  // the modes below are what umask 022 leaves

  void SetUp() override {
    app->project.m.Repo = "someone/demo";
    app->project.launchers = {(project / "Play It (Now).sh").string(), (project / "tools/setup.sh").string()};
    // By default no desktop folder is named; a test that wants one writes the script again.
    xdgUserDir("exit 1");
  }
  void TearDown() override { ::umask(umaskBefore); }
  void xdgUserDir(const std::string& body) {
    auto p = tmp.write("bin/xdg-user-dir", "#!/bin/sh\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all);
  }
  // The entry files in dir, by name, with their texts.
  static std::map<std::string, std::string> entries(const fs::path& dir) {
    std::map<std::string, std::string> found;
    std::error_code ec;
    // With the error code, a folder that can't be opened yields an empty map instead of throwing,
    // so a missing folder compares equal to an empty one.
    for (const auto& e : fs::directory_iterator(dir, ec)) found[e.path().filename().string()] = readFile(e.path());
    return found;
  }
  // The texts come from desktopEntry itself, so comparing with this checks which files were
  // written and that they are whole, not the format.
  std::map<std::string, std::string> expected() {
    return {{"demo-play-it-now.desktop", desktopEntry(app->project.launchers[0])},
            {"demo-setup.desktop", desktopEntry(app->project.launchers[1])}};
  }
};
}  // namespace

TEST_F(Desktop, entriesAreWrittenValidAndExecutable) {
  app->desktop();
  EXPECT_EQ(app->view.msg, "The shortcuts are in your applications menu and on the desktop.");
  ASSERT_EQ(entries(menu), expected());
  // The format is spelled out here: Exec carries the escaped dollar and percent signs, while Path
  // holds the folder as it is.
  EXPECT_EQ(readFile(menu / "demo-play-it-now.desktop"),
            "[Desktop Entry]\nType=Application\nName=Play It (Now)\nExec=\"" + tmp.str() +
                "/games/my \\\\$game %%1/Play It (Now).sh\"\nPath=" + tmp.str() + "/games/my $game %1\nTerminal=false\n");
  for (const auto& [name, text] : entries(menu)) {
    EXPECT_EQ(fs::status(menu / name).permissions(), fs::perms(0755)) << name;
    RunResult check = runProgram("/usr/bin/desktop-file-validate", {(menu / name).string()});
    EXPECT_EQ(check.status, 0) << check.output;
    // Output must be empty too, so a remark that leaves the exit status at 0 still fails.
    EXPECT_EQ(check.output, "") << name;
  }
  EXPECT_EQ(fs::status(menu).permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(tmp.path() / ".local").permissions(), fs::perms(0755));
}

TEST_F(Desktop, pressingAgainLeavesIdenticalFiles) {
  app->desktop();
  auto first = entries(menu);
  // Longer than the real entry, so overwriting without truncating would leave a tail behind and
  // show up in the comparison.
  tmp.write(".local/share/applications/demo-setup.desktop", "stale and much longer than the entry itself\n");
  app->desktop();
  EXPECT_EQ(entries(menu), first);
}

TEST_F(Desktop, desktopFolderThatXdgUserDirNames) {
  fs::create_directories(tmp.path() / "Schreibtisch");
  struct Case {
    std::string script;
    std::optional<fs::path> desktop;
  } cases[] = {
      {"echo '" + tmp.str() + "/Schreibtisch'", tmp.path() / "Schreibtisch"},
      {"echo '" + tmp.str() + "/Desktop'", std::nullopt},  // named but not there
      {"echo \"$HOME\"", std::nullopt},                   // the user has no desktop
      {"exit 1", std::nullopt},
  };
  for (const auto& c : cases) {
    // The cases share one home, so entries left by the first would otherwise look like the work of
    // a later one.
    fs::remove_all(tmp.path() / "Schreibtisch/demo-setup.desktop");
    fs::remove_all(tmp.path() / "Schreibtisch/demo-play-it-now.desktop");
    xdgUserDir(c.script);
    app->desktop();
    EXPECT_EQ(app->view.msg, "The shortcuts are in your applications menu and on the desktop.") << c.script;
    EXPECT_EQ(entries(menu), expected()) << c.script;
    EXPECT_EQ(entries(tmp.path() / "Schreibtisch"), c.desktop ? expected() : decltype(expected()){}) << c.script;
    // HOME is the temporary folder, so in the case that echoes it a stray entry would land here.
    EXPECT_FALSE(fs::exists(tmp.path() / "demo-setup.desktop")) << c.script;
  }
}

TEST_F(Desktop, unwritableMenuFolderStopsAtTheFirstEntry) {
  // A plain file in the folder's place makes opening an entry below it fail whatever the user's
  // permissions.
  tmp.write(".local/share/applications", "a file where the folder should be");
  fs::create_directories(tmp.path() / "Schreibtisch");
  xdgUserDir("echo '" + tmp.str() + "/Schreibtisch'");
  app->desktop();
  EXPECT_EQ(app->view.msg, "Could not make the shortcuts: open " + (menu / "demo-play-it-now.desktop").string() +
                          ": Not a directory");
  // The desktop folder exists and is named, so its emptiness shows that the menu is written first
  // and its failure ends the work.
  EXPECT_TRUE(entries(tmp.path() / "Schreibtisch").empty());
}
