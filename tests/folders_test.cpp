// Choosing folders: the dialog programs, the portal client against a
// stand-in portal, and the hand-over of the choice to the UI thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/base64.hpp"
#include "project/folders.hpp"
#include "project/portal.hpp"
#include "support/eventually.hpp"
#include "support/headless.hpp"
#include "support/portal.hpp"
#include "support/xwindow.hpp"
#include "ui/kit.hpp"
#include "ui/screens.hpp"

namespace fs = std::filesystem;

namespace {
// Only the private bus that tests/CMakeLists.txt starts for the portal
// tests may be used: a desktop's own bus would show a real dialog.
const bool privateBus = [] {
  if (std::getenv("TRELKIN_PRIVATE_BUS")) return true;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  return false;
}();

// A folder of stand-in dialog programs, the only ones on PATH apart from
// the system's own folders; each records its arguments in <name>.args.
class Dialogs : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv path{"PATH", (tmp.str() + "/bin:/usr/bin:/bin").c_str()};

  void standIn(const std::string& program, const std::string& body) {
    auto p = tmp.write("bin/" + program, "#!/bin/sh\nprintf '[%s]' \"$@\" > '" + args(program).string() +
                                             "'\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all);
  }
  fs::path args(const std::string& program) const { return tmp.path() / (program + ".args"); }
};
}  // namespace

TEST(Base64, decodesWhatCameBeforeAFault) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"QzpcR2FtZXNcQ2Fmw6k=", "C:\\Games\\Caf\xC3\xA9"},
      {"QzpcR2FtZXM=", "C:\\Games"},
      {"QzpcR2FtZQ==", "C:\\Game"},
      {"QzpcR2Ft", "C:\\Gam"},
      {"QzpcR2F!dGVz", "C:\\"},  // a character outside the alphabet ends it
      {"QzpcR2FtZ", "C:\\Gam"},  // so does an unfinished group
      {"QzpcR2FtZQ==QUJD", "C:\\Game"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeBase64Prefix(c.in), c.out) << c.in;
}

TEST(FileUri, localPathsWithEscapesDecoded) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"file:///home/me/Caf%C3%A9%20Spiele", "/home/me/Café Spiele"},
      {"file://localhost/srv/x", "/srv/x"},
      {"file:///a/50%/b%2", "/a/50%/b%2"},  // a lone % stays
      {"file:///a/%zz", "/a/%zz"},
      {"FILE:///srv/x", "/srv/x"},  // the scheme in any case
      {"File://localhost/srv/x", "/srv/x"},
      {"file://server/share", std::nullopt},
      {"https://example.com/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fileUriPath(c.in), c.out) << c.in;
}

TEST_F(Dialogs, firstDialogProgramOnPathIsUsedWithTheTitle) {
  struct Case {
    std::vector<std::string> present;
    std::string used, args;
  } cases[] = {
      {{"zenity", "kdialog"}, "zenity", "[--file-selection][--directory][--title=Where to build it]"},
      {{"kdialog"}, "kdialog", "[--title][Where to build it][--getexistingdirectory]"},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    fs::remove_all(tmp.path() / "bin");
    for (const auto& p : c.present) {
      fs::remove(args(p));
      standIn(p, "echo /chosen/by/" + p);
    }
    auto expected = c.used.empty() ? std::nullopt : std::optional<std::string>("/chosen/by/" + c.used);
    EXPECT_EQ(folderDialog("Where to build it"), expected);
    if (!c.used.empty()) {
      EXPECT_EQ(readFile(args(c.used)), c.args);
    }
    for (const auto& p : c.present) {
      if (p != c.used) {
        EXPECT_FALSE(fs::exists(args(p))) << p << " ran after " << c.used;
      }
    }
  }
}

TEST_F(Dialogs, cancelledDialogEndsTheChoosing) {
  for (std::string cancel : {"exit 1", "exit 0", "echo '  '", "echo /x; exit 1"}) {
    standIn("zenity", cancel);
    standIn("kdialog", "echo /not/asked");
    EXPECT_EQ(folderDialog("t"), "") << cancel;
    EXPECT_FALSE(fs::exists(args("kdialog"))) << cancel;
  }
}

// A zenity that only a relative PATH entry reaches is not there: the
// choosing goes on to kdialog instead of failing on it.
TEST_F(Dialogs, aProgramOnlyARelativeEntryReachesIsPassedOver) {
  standIn("zenity", "echo /from/zenity");
  standIn("kdialog", "echo /from/kdialog");
  fs::create_directories(tmp.path() / "abs");
  fs::rename(tmp.path() / "bin/kdialog", tmp.path() / "abs/kdialog");
  auto cwd = fs::current_path();
  fs::current_path(tmp.path());
  {
    ScopedEnv relative("PATH", ("bin:" + tmp.str() + "/abs:/usr/bin:/bin").c_str());
    EXPECT_EQ(folderDialog("t"), "/from/kdialog");
  }
  fs::current_path(cwd);
  EXPECT_FALSE(fs::exists(args("zenity")));
}

namespace {
// An App whose dialog is the stand-in zenity, printing what the test asks for.
class Choose : public Dialogs {
 protected:
  HeadlessApp app;

  // Presses a dialog button whose dialog prints chosen; pumps updates until
  // done() holds, or a while when it is nothing (a cancelled dialog).
  void choose(void (App::*button)(), const std::string& chosen, const std::function<bool()>& done) {
    fs::remove(args("zenity"));
    standIn("zenity", chosen.empty() ? "exit 1" : "printf '%s\\n' '" + chosen + "'");
    ((*app).*button)();
    ASSERT_TRUE(eventually([&] { return fs::exists(args("zenity")); }));
    bool ok = eventually([&] {
      app.press(0, 0, 0);
      return done();
    });
    EXPECT_TRUE(ok) << chosen;
  }
};
}  // namespace

TEST_F(Choose, choiceReachesTheUiThreadCleaned) {
  standIn("zenity", "printf '%s\\n' '" + tmp.str() + "/Spiele Café//Harbor/./'");
  app->pickFolder(folderFor::root);
  // The root is written by the queued action, which runs in Update.
  EXPECT_TRUE(eventually([&] {
    app.press(0, 0, 0);
    return app->project.st.Root == tmp.str() + "/Spiele Café/Harbor";
  }));
}

TEST_F(Choose, cancelChangesNothingAndShowsNothing) {
  app->view.msg = "as before";
  std::string before = app->project.st.Game;
  int updates = 0;
  choose(&App::chooseGame, "", [&] { return ++updates == 30; });
  EXPECT_EQ(app->view.msg, "as before");
  EXPECT_EQ(app->project.st.Game, before);
}

TEST_F(Choose, gameFolderMustHoldTheGame) {
  auto good = tmp.path() / "Harbor Lights";
  tmp.write("Harbor Lights/HARBOR.EXE", "");
  tmp.write("Harbor Lights/data/a.pak", "");
  tmp.write("Empty/readme.txt", "");
  app->view.msg = "an old message";
  choose(&App::chooseGame, good.string() + "/", [&] { return app->project.st.Game == good.string(); });
  EXPECT_EQ(app->project.found.shown, "Chosen by you");
  EXPECT_EQ(app->view.msg, "");
  EXPECT_EQ(readFile(args("zenity")), "[--file-selection][--directory][--title=The folder " + app->project.m.Game.Name +
                                          " is installed in]");

  choose(&App::chooseGame, (tmp.path() / "Empty").string(), [&] { return !app->view.msg.empty(); });
  EXPECT_EQ(app->view.msg,
            "That folder has no " + app->project.m.filesText() + ". Pick the one the game is installed in.");
  EXPECT_EQ(app->project.st.Game, good.string());
  EXPECT_EQ(app->project.found.shown, "Chosen by you");
}

TEST_F(Choose, newBuildRootWithAFinishedBuildFindsItsLaunchers) {
  app->project.m.Repo = "someone/demo";
  app->project.m.Play = "play.sh";
  app->view.scr = scStart;
  auto launcher = tmp.write("builds/demo/play.sh", "");
  choose(&App::chooseRoot, (tmp.path() / "builds").string(), [&] { return !app->project.launchers.empty(); });
  EXPECT_EQ(app->project.st.Root, (tmp.path() / "builds").string());
  EXPECT_EQ(app->project.launchers, std::vector<std::string>{launcher.string()});
  EXPECT_EQ(app->view.scr, scStart);
}

namespace {
// The portal tests run only on the private bus of their own CTest entry.
class Portal : public Dialogs {
 protected:
  void SetUp() override {
    if (!privateBus) GTEST_SKIP() << "needs the private session bus (ctest -R portal)";
    standIn("zenity", "echo /from/zenity");
  }
};
}  // namespace

TEST_F(Portal, folderComesFromTheDesktopsDialog) {
  FakePortal portal({.uri = "file:///home/me/Caf%C3%A9%20Spiele/"});
  EXPECT_EQ(folderDialog("Where to build it"), "/home/me/Café Spiele/");
  EXPECT_EQ(portal.request().title, "Where to build it");
  EXPECT_TRUE(portal.request().directory);
  EXPECT_FALSE(fs::exists(args("zenity")));
}

TEST_F(Portal, cancelOrAPortalThatLeavesEndsTheChoosing) {
  for (FakePortal::Answer a : {FakePortal::Answer{.response = 1, .uri = ""}, FakePortal::Answer{.uri = "", .vanish = true}}) {
    FakePortal portal(a);
    EXPECT_EQ(folderDialog("t"), "");
    EXPECT_FALSE(fs::exists(args("zenity")));
  }
}

TEST_F(Portal, withoutAFolderChooserTheDialogProgramsAreAsked) {
  {
    FakePortal old({.version = 2, .uri = "file:///never"});
    EXPECT_EQ(folderDialog("t"), "/from/zenity");
    EXPECT_EQ(old.request().title, "");
  }
  fs::remove(args("zenity"));
  EXPECT_EQ(folderDialog("t"), "/from/zenity");  // no portal on the bus at all
}

TEST(TypedFolder, quotesAddressesAndTheHomeFolder) {
  struct Case {
    std::string typed, folder;
  } cases[] = {
      {"/home/me/Spiele Café/", "/home/me/Spiele Café"},
      {"  \"/home/me/Harbor Lights\"\n", "/home/me/Harbor Lights"},
      {"'/srv/games'", "/srv/games"},
      {"\u00a0/srv/games\u3000", "/srv/games"},
      {"file:///home/me/Caf%C3%A9%20Spiele/", "/home/me/Café Spiele"},
      {"~/Games//Harbor/.", "/home/me/Games/Harbor"},
      {"~", ""},             // only "~/" is the home folder
      {"Games/Harbor", ""},  // relative to whatever folder the program runs in
      {"\"/half-quoted", ""},
      {"", ""},
      // Bytes a folder name should not hold, once the address is decoded.
      {"file:///home/you/%00x", ""},
      {"file:///home/you/a%0Ab", ""},
      {"file:///home/you/%E9x", ""},
      {"/home/you/\xE9x", ""},
      {"/home/you/a\tb", ""},
      {"FILE:///home/you/x", "/home/you/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(typedFolder(c.typed, "/home/me"), c.folder) << c.typed;
}

namespace {
// Choosing with no dialog program: the path is typed in the card's field.
class Typing : public Choose {
 protected:
  fs::path good = tmp.path() / "Spiele Grüße" / "Harbor Lights";

  void SetUp() override {
    tmp.write("Spiele Grüße/Harbor Lights/HARBOR.EXE", "");
    tmp.write("Spiele Grüße/Harbor Lights/data/a.pak", "");
    tmp.write("Empty/readme.txt", "");
  }
  // Presses a button and waits for the field to open.
  void open(void (App::*button)()) {
    ((*app).*button)();
    ASSERT_TRUE(eventually([&] {
      app.press(0, 0, 0);
      return app->view.typing.has_value();
    }));
    EXPECT_EQ(app->view.msg, "No folder dialog is available: type or paste the folder's path");
  }
  // One tick with typed text, then one with the key.
  void type(const std::string& text, platform::KeyCode then) {
    app->win.text = text;
    app.type({});
    app->win.text.clear();
    app.type({{then}});
  }
};
}  // namespace

TEST_F(Typing, withoutADialogProgramThePathIsTypedAndChecked) {
  ScopedEnv only("PATH", (tmp.str() + "/bin").c_str());  // no zenity, no kdialog
  std::string before = app->project.st.Game;
  open(&App::chooseGame);
  EXPECT_EQ(app->view.typing->what, folderFor::game);

  type((tmp.path() / "Empty").string(), platform::KeyCode::enter);
  EXPECT_EQ(app->view.msg,
            "That folder has no " + app->project.m.filesText() + ". Pick the one the game is installed in.");
  EXPECT_EQ(app->project.st.Game, before);
  ASSERT_TRUE(app->view.typing.has_value());  // still open to be mended

  app.type({{platform::KeyCode::selectAll}});
  type("\"" + good.string() + "/\"", platform::KeyCode::enter);
  EXPECT_EQ(app->project.st.Game, good.string());
  EXPECT_EQ(app->project.found.shown, "Chosen by you");
  EXPECT_EQ(app->view.msg, "");
  EXPECT_FALSE(app->view.typing.has_value());
}

TEST_F(Typing, aFailingDialogProgramAlsoOpensTheFieldAndEscapeClosesIt) {
  standIn("zenity", "echo 'cannot open display' >&2; exit 255");
  std::string root = app->project.st.Root;
  open(&App::chooseRoot);
  EXPECT_EQ(app->view.typing->what, folderFor::root);
  type("/somewhere/else", platform::KeyCode::escape);
  EXPECT_FALSE(app->view.typing.has_value());
  EXPECT_EQ(app->view.msg, "");
  EXPECT_EQ(app->project.st.Root, root);

  open(&App::chooseRoot);
  type("builds", platform::KeyCode::enter);  // relative: refused
  EXPECT_EQ(app->view.msg, "Type the folder's whole path.");
  EXPECT_EQ(app->project.st.Root, root);
  app.type({{platform::KeyCode::selectAll}});
  type("file://" + tmp.str() + "/My%20Builds", platform::KeyCode::enter);
  EXPECT_EQ(app->project.st.Root, tmp.str() + "/My Builds");
  EXPECT_FALSE(app->view.typing.has_value());
  EXPECT_EQ(app->view.msg, "");
}

TEST_F(Typing, aDroppedFolderOrFileChoosesTheGameFolder) {
  struct Case {
    std::string dropped, game, msg;
  } cases[] = {
      {good.string(), good.string(), ""},
      {(good / "HARBOR.EXE").string(), good.string(), ""},
      {(tmp.path() / "Empty").string(), "", "no"},
  };
  for (const auto& c : cases) {
    app->project.st.Game = "/before";
    app->view.scr = scStart;
    app->win.drops = {c.dropped};
    app.press(0, 0, 0);
    app->win.drops.clear();
    EXPECT_EQ(app->project.st.Game, c.game.empty() ? "/before" : c.game) << c.dropped;
    EXPECT_EQ(app->view.msg.starts_with("That folder has no"), !c.msg.empty()) << c.dropped;
  }
  // Elsewhere than on the start screen a drop does nothing.
  app->view.scr = scDone;
  app->project.st.Game = "/before";
  app->win.drops = {good.string()};
  app.press(0, 0, 0);
  EXPECT_EQ(app->project.st.Game, "/before");
}

// The real program under a private X server with no dialog program on
// PATH: "Choose folder…" opens the path field, a path with non-ASCII names
// is typed through the server's keyboard, Enter, and the game is found.
TEST(TypingInTheWindow, aTypedPathFindsTheGame) {
  if (auto tool = missingXTool(); !tool.empty()) GTEST_SKIP() << tool << " is not installed";
  TempDir home;
  home.write("Spiele Grüße/Harbor Lights/HARBOR.EXE", "");
  home.write("Spiele Grüße/Harbor Lights/data/a.pak", "");
  fs::create_directories(home.path() / "bin");
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  XProgram program(TRELKIN_LAUNCHER_EXE, x,
                   {{"XDG_CONFIG_HOME", home.str()}, {"HOME", home.str()}, {"PATH", home.str() + "/bin"}},
                   std::chrono::seconds(30));
  ASSERT_TRUE(program.found()) << program.output();
  auto found = [](const Grab& g) { return g.at(62, 167) == good; };  // the game card's dot
  ASSERT_TRUE(program.shows([](const Grab& g) { return g.at(62, 167) == warn; }));
  program.click(750, 165);  // "Choose folder…"
  ASSERT_TRUE(program.shows([](const Grab& g) { return g.at(600, 198) == logPanel; })) << "no path field";
  // xdotool's typing loses characters outside the keyboard map; named keys do not.
  program.type(home.str() + "/Spiele Gr");
  program.keys({"udiaeresis", "ssharp"});
  program.type("e/Harbor Lights");
  program.keys({"Return"});
  EXPECT_TRUE(program.shows(found)) << program.output();
  EXPECT_TRUE(program.shows([](const Grab& g) { return g.at(600, 198) == panel; })) << "the field stays open";
  EXPECT_EQ(program.stop(), 0) << program.output();
}

// A picture of the start screen with the path field open, part of the path
// selected, for the README; written when TRELKIN_PICTURES names a folder.
TEST_F(Typing, picture) {
  ScopedEnv only("PATH", (tmp.str() + "/bin").c_str());
  open(&App::chooseGame);
  app->win.text = "/home/zoë/Spiele Grüße/Harbor Lights";
  app.type({{platform::KeyCode::left, true}, {platform::KeyCode::left, true}, {platform::KeyCode::left, true}});
  app->win.text.clear();
  app.draw();
  if (const char* folder = std::getenv("TRELKIN_PICTURES")) {
    ASSERT_TRUE(app.dst().writePNG(std::string(folder) + "/path-field.png"));
  }
}
