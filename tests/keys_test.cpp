// Keyboard use of the screens (Tab order, Enter and Space, Escape, the focus
// ring and the mouse hiding it), the question before closing mid-build, and
// the real window driven by the keyboard alone and asked to close mid-build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/eventually.hpp"
#include "support/headless.hpp"
#include "support/xwindow.hpp"
#include "ui/kit.hpp"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Key;
using platform::KeyCode;

const Key tab{KeyCode::tab}, backTab{KeyCode::tab, true}, enter{KeyCode::enter}, space{KeyCode::space},
    escape{KeyCode::escape};

constexpr irect stopAndQuit{234, 306, 434, 346}, keepBuilding{466, 306, 666, 346};

// Whether the focus ring runs round r: its top and left sides, 3 pixels out.
bool ringed(HeadlessApp& app, irect r) {
  return app.dst().pixel((r.minX + r.maxX) / 2, r.minY - 3) == ink &&
         app.dst().pixel(r.minX - 3, (r.minY + r.maxY) / 2) == ink;
}

// The frame's pixels, to compare two frames.
std::vector<Color> pixels(HeadlessApp& app) {
  std::vector<Color> out;
  for (int y = 0; y < app.dst().height(); y++)
    for (int x = 0; x < app.dst().width(); x++) out.push_back(app.dst().pixel(x, y));
  return out;
}

void setRunning(App& app, bool running) {
  auto live = app.live.lock();
  live->running = running;
}

// With the embedded manifest's game folder; the manifest has three choices.
class Keys : public WithGame {
 protected:
  // Every screen but the picker, with the enabled controls it draws in order
  // and a disabled one that the focus must skip (empty when there is none).
  struct Scene {
    std::string name;
    std::function<void(App&)> setUp;
    std::vector<irect> controls;
    irect disabled;
    bool allGames = false;
  };
  std::vector<Scene> scenes() const {
    auto tiles = std::vector<irect>{{36, 180, 302, 236}, {313, 180, 579, 236}, {590, 180, 856, 236}};
    auto with = [](std::vector<irect> a, std::vector<irect> b) {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    std::string dir = game.str();
    return {
        {"start, game found", [dir](App& a) { a.project.st.Game = dir; },
         {{674, 162, 844, 202}, {674, 288, 844, 328}, {634, 478, 864, 532}}, {}},
        {"start, game missing",
         [](App& a) {
           a.project.st.Game.clear();
           a.project.m.Game.Get = "https://example.com/shop";
         },
         {{674, 136, 844, 176}, {674, 184, 844, 224}, {674, 288, 844, 328}}, {634, 478, 864, 532}},
        {"what to build", [](App& a) { a.view.scr = scChoose; },
         with(tiles, {{36, 518, 196, 558}, {208, 518, 368, 558}}), {664, 510, 864, 564}},
        {"what to build, two ticked",
         [](App& a) {
           a.view.scr = scChoose;
           a.project.st.Picked = std::vector<std::string>{"hd", "music"};
         },
         with(tiles, {{36, 518, 196, 558}, {208, 518, 368, 558}, {664, 510, 864, 564}}), {}},
        {"work", [](App& a) { atWork(a, false); }, {{36, 518, 196, 558}, {704, 518, 864, 558}}, {}},
        {"done",
         [](App& a) {
           a.view.scr = scDone;
           a.project.launchers = {"/b/One (trelkin).sh", "/b/Two (trelkin).sh"};
         },
         {{36, 196, 456, 254}, {36, 268, 456, 326}, {614, 196, 864, 238}, {614, 250, 864, 292}, {614, 304, 864, 346}},
         {}},
        {"done, in the all-games mode: the frame's button first",
         [](App& a) {
           a.view.scr = scDone;
           a.project.launchers = {"/b/One (trelkin).sh"};
         },
         {{734, 50, 864, 80}, {36, 196, 456, 254}, {614, 196, 864, 238}, {614, 250, 864, 292}, {614, 304, 864, 346}},
         {},
         true},
        {"failure, no log", [](App& a) { a.view.scr = scFail; },
         {{36, 518, 196, 558}, {380, 518, 540, 558}, {664, 518, 864, 558}}, {208, 518, 368, 558}},
        {"failure", [](App& a) {
           a.view.scr = scFail;
           a.logPath = "/tmp/build.log";
         },
         {{36, 518, 196, 558}, {208, 518, 368, 558}, {380, 518, 540, 558}, {664, 518, 864, 558}}, {}},
        {"the question over the work screen",
         [](App& a) {
           atWork(a, true);
           a.view.asking = true;
         },
         {stopAndQuit, keepBuilding}, {704, 518, 864, 558}},
    };
  }
};

TEST_F(Keys, tabVisitsTheControlsInDrawingOrderAndWraps) {
  for (const auto& scene : scenes()) {
    HeadlessApp app(1, scene.allGames);
    scene.setUp(*app);
    app.draw();
    ASSERT_EQ(app->kit.nextHits.size(), scene.controls.size()) << scene.name;
    size_t n = scene.controls.size();
    for (size_t i = 0; i < n + 2; i++) {
      app.type({tab});
      app.draw();
      for (size_t j = 0; j < n; j++)
        EXPECT_EQ(ringed(app, scene.controls[j]), j == i % n) << scene.name << ": tab " << i + 1 << ", control " << j;
      EXPECT_FALSE(!scene.disabled.empty() && ringed(app, scene.disabled)) << scene.name;
    }
  }
}

TEST_F(Keys, shiftTabGoesBackFromTheLast) {
  for (const auto& scene : scenes()) {
    HeadlessApp app(1, scene.allGames);
    scene.setUp(*app);
    size_t n = scene.controls.size();
    for (size_t i = 0; i < n + 1; i++) {
      app.type({backTab});
      app.draw();
      EXPECT_TRUE(ringed(app, scene.controls[(2 * n - 1 - i) % n])) << scene.name << ": back tab " << i + 1;
    }
  }
}

// Without the keyboard nothing is drawn for it; a mouse press takes the ring
// away again, and the frame is then the mouse user's frame, pixel for pixel.
TEST_F(Keys, theRingShowsOnlyAfterAKeyAndAPressHidesIt) {
  for (const auto& scene : scenes()) {
    HeadlessApp app(1, scene.allGames);
    scene.setUp(*app);
    app.draw();
    auto untouched = pixels(app);
    app.type({tab});
    app.draw();
    EXPECT_NE(pixels(app), untouched) << scene.name;
    app.click(450, 20);  // in the header, on no control
    app.draw();
    EXPECT_EQ(pixels(app), untouched) << scene.name;
  }
}

TEST_F(Keys, enterAndSpacePressTheFocusedControl) {
  HeadlessApp app;
  app->view.scr = scWork;
  app.type({tab, enter});
  EXPECT_TRUE(app->view.details);
  app.type({space});
  EXPECT_FALSE(app->view.details);

  app->view.scr = scChoose;
  app->project.st.Picked.reset();
  app.type({tab, space});  // the first tile
  EXPECT_EQ(*app->project.st.Picked, std::vector<std::string>{"hd"});
  app.type({tab, tab, space});
  EXPECT_EQ(*app->project.st.Picked, (std::vector<std::string>{"hd", "editor"}));
  app.type({enter});
  EXPECT_EQ(*app->project.st.Picked, std::vector<std::string>{"hd"});
  app.type({tab, tab, enter});  // "Select all"
  EXPECT_EQ(app->project.st.Picked->size(), 3u);
  app.type({backTab, enter});  // "Back"
  EXPECT_EQ(app->view.scr, scStart);
}

TEST_F(Keys, withoutFocusOrWithCtrlKeysDoNothing) {
  HeadlessApp app;
  app->view.scr = scWork;
  app.type({enter, space, {KeyCode::left}, {KeyCode::home}});
  EXPECT_FALSE(app->view.details);
  app.type({tab, {KeyCode::enter, false, true}});
  EXPECT_FALSE(app->view.details);
}

// A press follows the mouse's choice: Tab goes on from the control clicked last.
TEST_F(Keys, theFocusStartsFromTheLastClick) {
  HeadlessApp app;
  app->view.scr = scWork;
  app.click(100, 530);  // "Show details"
  app.type({tab});
  app.draw();
  EXPECT_TRUE(ringed(app, {704, 518, 864, 558}));
}

// Escape leaves what-to-build at once, but a running build only after the
// question, whose first control is "Stop the build".
TEST_F(Keys, escapeLeavesWhatToBuildAndAsksBeforeCancellingABuild) {
  struct Case {
    const char* what;
    screen from;
    std::vector<Key> keys;
    screen to;
    bool asking, cancelled;
  } cases[] = {
      {"what to build", scChoose, {escape}, scStart, false, false},
      {"start", scStart, {escape}, scStart, false, false},
      {"done", scDone, {escape}, scDone, false, false},
      {"fail", scFail, {escape}, scFail, false, false},
      {"work: the question", scWork, {escape}, scWork, true, false},
      {"work: Escape again keeps building", scWork, {escape, escape}, scWork, false, false},
      {"work: Stop the build", scWork, {escape, tab, enter}, scStart, false, true},
  };
  for (const auto& c : cases) {
    HeadlessApp app;
    if (c.from == scWork) atWork(*app, true);
    app->view.scr = c.from;
    for (Key k : c.keys) app.type({k});
    EXPECT_EQ(app->view.scr, c.to) << c.what;
    EXPECT_EQ(app->view.asking, c.asking) << c.what;
    EXPECT_EQ(app->live.lock()->cancelled, c.cancelled) << c.what;
  }
}

// Keys typed faster than frames: those after a key that changed the screen
// act on the screen it led to, once that has been drawn.
TEST_F(Keys, keysAfterAnActionWaitForTheNextFrame) {
  HeadlessApp app;
  app->project.st.Game = game.str();
  app->project.st.Picked.reset();
  app.type({tab, tab, tab, enter, tab, space});  // "Choose what to build", then the first tile
  EXPECT_EQ(app->view.scr, scChoose);
  EXPECT_FALSE(app->project.st.Picked);
  app.type({});
  EXPECT_EQ(*app->project.st.Picked, std::vector<std::string>{"hd"});
}

// ---- the question before closing ----

TEST_F(Keys, theQuestionCoversTheScreenAndTakesItsPresses) {
  HeadlessApp app;
  app->view.scr = scWork;
  setRunning(*app, true);
  app->win.closing = true;
  EXPECT_EQ(app->Update(), platform::Tick::go);
  EXPECT_TRUE(app->view.asking);
  app->win.x = 710;  // over "Cancel", under the question
  app->win.y = 530;
  app.draw();
  EXPECT_EQ(app->kit.nextHits.size(), 2u);
  EXPECT_TRUE(app.registered(stopAndQuit));
  EXPECT_TRUE(app.registered(keepBuilding));
  EXPECT_FALSE(app->kit.hover);
  EXPECT_EQ(app.dst().pixel(220, 290), panel);
  EXPECT_EQ(app.dst().pixel(470, 340), app->view.accent);  // "Keep building" is the primary button
  app.click(710, 530);
  EXPECT_EQ(app->view.scr, scWork);
  EXPECT_TRUE(app->view.asking);
}

TEST_F(Keys, theQuestionsAnswers) {
  struct Case {
    std::string how;
    std::function<void(HeadlessApp&)> answer;
    bool quits;
  } cases[] = {
      {"click Keep building", [](HeadlessApp& a) { a.click(500, 320); }, false},
      {"Escape", [](HeadlessApp& a) { a.type({escape}); }, false},
      {"Shift+Tab, Enter", [](HeadlessApp& a) { a.type({backTab, enter}); }, false},
      {"click Stop and quit", [](HeadlessApp& a) { a.click(300, 320); }, true},
      {"Tab, Space", [](HeadlessApp& a) { a.type({tab, space}); }, true},
  };
  for (auto& c : cases) {
    HeadlessApp app;
    app->view.scr = scWork;
    setRunning(*app, true);
    app->win.closing = true;
    app->Update();
    c.answer(app);
    EXPECT_EQ(app->Update(), c.quits ? platform::Tick::stop : platform::Tick::go) << c.how;
    EXPECT_TRUE(c.quits || !app->view.asking) << c.how;
    EXPECT_EQ(app->view.scr, scWork) << c.how;
  }
}

TEST_F(Keys, theQuestionGoesWhenTheBuildEnds) {
  HeadlessApp app;
  app->view.scr = scWork;
  setRunning(*app, true);
  app->win.closing = true;
  app->Update();
  ASSERT_TRUE(app->view.asking);
  setRunning(*app, false);
  EXPECT_EQ(app->Update(), platform::Tick::go);
  EXPECT_FALSE(app->view.asking);
}

// Pictures of the focus ring and of the question for the README, written
// when TRELKIN_PICTURES names a folder.
TEST_F(Keys, pictures) {
  const char* folder = std::getenv("TRELKIN_PICTURES");
  HeadlessApp app;
  app->project.st.Game = game.str();
  app->project.found = i18n::said("Found in your Steam library");
  app->view.scr = scChoose;
  app->project.st.Picked = std::vector<std::string>{"hd"};
  app.type({tab, tab});
  app.draw();
  EXPECT_TRUE(ringed(app, {313, 180, 579, 236}));
  if (folder) {
    ASSERT_TRUE(app.dst().writePNG(std::string(folder) + "/keys-focus.png"));
  }

  app->view.scr = scWork;
  {
    auto live = app->live.lock();
    live->running = true;
    live->start = std::chrono::steady_clock::now() - 754s;
    live->step = 4;
    live->steps = 11;
    live->stepText = "Tidewatch: finding every function (about 15 minutes, once)";
  }
  app->win.closing = true;
  app->Update();
  app.type({backTab});
  app.draw();
  EXPECT_TRUE(ringed(app, keepBuilding));
  if (folder) {
    ASSERT_TRUE(app.dst().writePNG(std::string(folder) + "/keys-close.png"));
  }
}

// ---- the real window, driven by the keyboard alone ----

TEST_F(RealWindow, buildsFromTheKeyboardAlone) {
  XProgram& program = start({});
  auto startScreen = [&](const Grab& g) { return g.at(62, 167) == good && g.at(640, 505) == accent; };
  auto nothingTicked = [&](const Grab& g) { return g.at(56, 201) == edge && g.at(700, 537) == panel; };

  ASSERT_TRUE(program.shows(startScreen));
  program.keys({"Tab", "Tab", "Tab", "Return"});  // "Choose what to build"
  ASSERT_TRUE(program.shows(nothingTicked));
  program.keys({"Escape"});
  ASSERT_TRUE(program.shows(startScreen));
  program.keys({"Tab", "Tab", "Tab", "Return"});
  ASSERT_TRUE(program.shows(nothingTicked));
  program.keys({"Tab", "space"});  // the first tile, its ring showing
  ASSERT_TRUE(program.shows([&](const Grab& g) { return g.at(56, 201) == accent && g.at(169, 177) == ink; }));
  program.keys({"shift+Tab", "Return"});  // round to "Build 1"
  ASSERT_TRUE(program.shows([&](const Grab& g) { return g.at(45, 203) == lighten(accent, 50); }));
  program.keys({"Tab", "Return"});  // "Show details"
  ASSERT_TRUE(program.shows([&](const Grab& g) { return g.at(450, 500) == rgb(0x0a0c11) && g.at(116, 515) == ink; }));
  letTheSetupFinish();
  ASSERT_TRUE(program.shows([&](const Grab& g) { return g.at(40, 230) == accent && g.at(620, 217) == edge; }));
  program.keys({"Tab"});  // "Play harbor"
  ASSERT_TRUE(program.shows([&](const Grab& g) { return g.at(246, 193) == ink; }));
  EXPECT_EQ(program.stop(), 0) << program.output();
}

// The window's close button mid-build: the question, Escape, then "Stop and
// quit", after which the setup (waiting for "go") no longer runs.
TEST_F(RealWindow, asksBeforeClosingMidBuild) {
  XProgram& program = start({"hd"});
  auto asking = [&](const Grab& g) { return g.at(220, 290) == panel && g.at(470, 340) == accent; };
  ASSERT_TRUE(program.shows([&](const Grab& g) { return g.at(640, 505) == accent; }));
  program.keys({"Tab", "Tab", "Tab", "Return"});
  ASSERT_TRUE(program.shows([&](const Grab& g) { return g.at(700, 537) == accent; }));
  program.keys({"shift+Tab", "Return"});  // "Build 1"
  auto logs = home.path() / "trelkin/logs";
  ASSERT_TRUE(eventually([&] {
    std::error_code notYet;  // the folder comes with the build's start
    for (const auto& f : fs::directory_iterator(logs, notYet))
      if (readFile(f.path()).find("[1/2] Waiting for the test") != std::string::npos) return true;
    return false;
  }, patience));
  program.close();
  ASSERT_TRUE(program.shows(asking));
  program.keys({"Escape"});  // keep building
  ASSERT_TRUE(program.shows([&](const Grab& g) { return g.at(220, 290) == bg; }));
  program.close();
  ASSERT_TRUE(program.shows(asking));
  program.keys({"Tab", "Return"});  // "Stop and quit"
  EXPECT_EQ(program.exitStatus(), 0) << program.output();
  letTheSetupFinish();
  std::this_thread::sleep_for(1s);  // the setup looks for "go" every 50 ms
  EXPECT_FALSE(fs::exists(home.path() / "trelkin/harbor-lights/out/harbor.sh"));
}
}  // namespace
