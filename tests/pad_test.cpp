// Game controllers: SDL's virtual pads plugged in and pulled out while the
// headless app runs, their presses in the window record (a held direction
// repeating), what each press does on each screen, the spatial focus moves
// and the button hints.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "a11y/exporter.hpp"
#include "platform/pad.hpp"
#include "platform/scale.hpp"
#include "support/headless.hpp"
#include "support/virtualpad.hpp"
#include "ui/kit.hpp"
#include "ui/pad.hpp"

namespace {
using namespace std::chrono_literals;
using platform::PadButton;
using platform::Pads;

// A headless app whose window reads the pads each tick, as the real one does.
class PadApp : public WithGame {
 protected:
  HeadlessApp app;
  Pads pads;
  Pads::clock::time_point now = Pads::clock::now();
  void SetUp() override {
    WithGame::SetUp();
    app->project.st.Game = game.str();
    ASSERT_TRUE(pads.start());
  }
  // One tick `after` the last: the pads read, then the update.
  std::vector<PadButton> tick(std::chrono::milliseconds after = 33ms) {
    now += after;
    app.draw();
    app->win.pad.clear();
    app->win.keys.clear();
    pads.poll(app->win, now);
    app->Update();
    return app->win.pad;
  }
};

using Presses = std::vector<PadButton>;

TEST_F(PadApp, aPadPluggedInMidScreenIsReadUntilPulledOut) {
  tick();
  EXPECT_EQ(app->win.pads, 0);
  {
    VirtualPad pad(sony, dualShock4);
    tick();
    EXPECT_EQ(app->win.pads, 1);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    EXPECT_EQ(tick(), (Presses{PadButton::south, PadButton::rightShoulder}));
    EXPECT_EQ(app->win.padKind, platform::PadKind::playstation);
    EXPECT_EQ(tick(), Presses{});  // held buttons other than directions press once
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
    EXPECT_EQ(tick(), Presses{PadButton::rightTrigger});
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 12000);  // not yet let go
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
    EXPECT_EQ(tick(), Presses{});
  }
  EXPECT_EQ(tick(), Presses{});
  EXPECT_EQ(app->win.pads, 0);
  VirtualPad again(microsoft, xboxOne);
  tick();
  EXPECT_EQ(app->win.pads, 1);
}

TEST_F(PadApp, aHeldDirectionRepeatsUntilLetGo) {
  VirtualPad pad(microsoft, xboxOne);
  tick();
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  EXPECT_EQ(tick(), Presses{PadButton::right});
  EXPECT_EQ(tick(Pads::firstRepeat - 1ms), Presses{});
  EXPECT_EQ(tick(1ms), Presses{PadButton::right});
  EXPECT_EQ(tick(Pads::repeatEvery), Presses{PadButton::right});
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 12000);  // between the marks: still held
  EXPECT_EQ(tick(Pads::repeatEvery), Presses{PadButton::right});
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  EXPECT_EQ(tick(), Presses{PadButton::up});
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  EXPECT_EQ(tick(Pads::firstRepeat), Presses{});
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  EXPECT_EQ(tick(), Presses{PadButton::down});
  EXPECT_EQ(tick(Pads::firstRepeat), Presses{PadButton::down});
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
  EXPECT_EQ(tick(Pads::firstRepeat), Presses{});
}

// ---- what the presses do ----

using platform::Key;
using platform::KeyCode;

// Draws a frame, then runs the next Update with these pad presses, as the
// window does with a pad plugged in.
void pressPad(HeadlessApp& app, const Presses& presses) {
  app.draw();
  app->win.pads = 1;
  app->win.pad = presses;
  app->Update();
  app->win.pad.clear();
  app->win.keys.clear();  // the keys the presses became; a driver clears both each tick
}

// Puts the focus on control i of the frame drawn now.
void focusOn(HeadlessApp& app, int i) {
  app.draw();
  app->keys.focusOn = app->focusOwner();
  app->keys.focus = i;
}

// A screen, and from each of its controls (in drawing order) the control
// that left, right, up and down lead to.
struct Moves {
  std::string screen;
  std::function<void(App&, const std::string& game)> setUp;
  std::vector<std::array<int, 4>> to;  // per control: left, right, up, down
};

const PadButton directions[] = {PadButton::left, PadButton::right, PadButton::up, PadButton::down};

TEST_F(WithGame, padDirectionsMoveTheFocusToTheNearestControlThatWay) {
  std::vector<Moves> screens = {
      {"start, game found", [](App& a, const std::string& g) { a.project.st.Game = g; },
       {{0, 0, 0, 1}, {1, 1, 0, 2}, {2, 2, 1, 2}}},
      {"start, game missing",  // its build button is off
       [](App& a, const std::string&) {
         a.project.st.Game.clear();
         a.project.m.Game.Get = "https://example.com/shop";
       },
       {{0, 0, 0, 1}, {1, 1, 0, 2}, {2, 2, 1, 2}}},
      {"what to build: three tiles, Back, Select all, Build 2",
       [](App& a, const std::string&) {
         a.view.scr = scChoose;
         a.project.st.Picked = std::vector<std::string>{"hd", "music"};
       },
       {{0, 1, 0, 3}, {0, 2, 1, 4}, {1, 2, 2, 5}, {3, 4, 0, 3}, {3, 5, 0, 4}, {4, 5, 2, 5}}},
      {"work: Show details, Cancel", [](App& a, const std::string&) { atWork(a, false); }, {{0, 1, 0, 0}, {0, 1, 1, 1}}},
      {"the close question: Stop and quit, Keep building",
       [](App& a, const std::string&) {
         atWork(a, true);
         a.view.asking = true;
       },
       {{0, 1, 0, 0}, {0, 1, 1, 1}}},
  };
  for (const auto& s : screens) {
    for (size_t from = 0; from < s.to.size(); from++)
      for (size_t d = 0; d < 4; d++) {
        HeadlessApp app;
        s.setUp(*app, game.str());
        focusOn(app, static_cast<int>(from));
        ASSERT_EQ(app->kit.nextHits.size(), s.to.size()) << s.screen;
        pressPad(app, {directions[d]});
        EXPECT_EQ(app->keys.focus, s.to[from][d]) << s.screen << ": from " << from << ", direction " << d;
      }
  }
}

// The picker's grid of three columns: from a game, each direction.
TEST(Pad, padDirectionsMoveOverThePickersGrid) {
  struct Case {
    int64_t from;
    std::array<int64_t, 4> to;  // left, right, up, down
  } cases[] = {{0, {0, 1, 0, 3}}, {4, {3, 5, 1, 7}}, {5, {4, 6, 2, 8}}};
  for (auto c : cases)
    for (size_t d = 0; d < 4; d++) {
      HeadlessApp app(1, true);
      app->picker.gameFocus = c.from;
      pressPad(app, {directions[d]});
      EXPECT_EQ(app->picker.gameFocus, c.to[d]) << "from " << c.from << ", direction " << d;
    }
}

TEST_F(WithGame, theFirstDirectionFocusesTheFirstControl) {
  HeadlessApp app;
  app->project.st.Game = game.str();
  pressPad(app, {PadButton::down});
  EXPECT_EQ(app->keys.focus, 0);
}

// What a press may change, to compare a pad's press with its key's.
struct Outcome {
  screen scr;
  std::optional<std::vector<std::string>> picked;
  bool asking, cancelled, details;
  std::string plat;
  int64_t gameFocus;
  double scroll;
  std::string filter;
  bool operator==(const Outcome&) const = default;
};

Outcome outcome(App& app) {
  return {app.view.scr,      app.project.st.Picked, app.view.asking,     app.live.lock()->cancelled,
          app.view.details,  app.picker.plat,       app.picker.gameFocus, app.picker.scroll,
          app.picker.filter};
}

TEST_F(WithGame, eachPressDoesWhatItsKeyDoes) {
  const Key enter{KeyCode::enter}, escape{KeyCode::escape};
  struct Case {
    std::string what;
    bool allGames;
    std::function<void(HeadlessApp&)> setUp;
    PadButton press;
    std::vector<Key> keys;  // the keys that do the same
  } cases[] = {
      {"A ticks the tile in focus", false, [](HeadlessApp& a) {
         a->view.scr = scChoose;
         focusOn(a, 1);
       }, PadButton::south, {enter}},
      {"A presses the button in focus", false, [](HeadlessApp& a) {
         atWork(*a, false);
         focusOn(a, 0);
       }, PadButton::south, {enter}},
      {"B leaves what to build", false, [](HeadlessApp& a) { a->view.scr = scChoose; }, PadButton::east, {escape}},
      {"B asks before cancelling a build", false, [](HeadlessApp& a) { atWork(*a, true); }, PadButton::east, {escape}},
      {"B closes the close question", false, [](HeadlessApp& a) {
         atWork(*a, true);
         a->view.asking = true;
       }, PadButton::east, {escape}},
      {"Start presses the main action", false, [](HeadlessApp&) {}, PadButton::start,
       {{KeyCode::tab, true}, enter}},
      {"Start on what to build with nothing ticked does nothing", false,
       [](HeadlessApp& a) {
         a->view.scr = scChoose;
         a->project.st.Picked.emplace();
       }, PadButton::start, {}},
      {"the right shoulder: the next platform", true, [](HeadlessApp&) {}, PadButton::rightShoulder,
       {{KeyCode::tab, false, true}}},
      {"the left shoulder: the platform before", true, [](HeadlessApp&) {}, PadButton::leftShoulder,
       {{KeyCode::tab, true, true}}},
      {"the right trigger pages down", true, [](HeadlessApp& a) { a->picker.gameFocus = 0; }, PadButton::rightTrigger,
       {{KeyCode::pageDown}}},
      {"the left trigger pages up", true, [](HeadlessApp& a) { a->picker.gameFocus = 40; }, PadButton::leftTrigger,
       {{KeyCode::pageUp}}},
      {"B clears the picker's filter", true, [](HeadlessApp& a) { a->picker.setFilter("or"); }, PadButton::east,
       {escape}},
  };
  for (auto& c : cases) {
    HeadlessApp byPad(1, c.allGames), byKeys(1, c.allGames);
    for (auto* app : {&byPad, &byKeys}) {
      (*app)->project.st.Game = game.str();
      c.setUp(*app);
    }
    auto before = outcome(*byPad);
    pressPad(byPad, {c.press});
    byKeys.type(c.keys);
    byPad.type({});  // what an action led to, and keys that waited for it
    byKeys.type({});
    EXPECT_EQ(outcome(*byPad), outcome(*byKeys)) << c.what;
    EXPECT_EQ(outcome(*byPad) == before, c.keys.empty()) << c.what;
  }
}

// The ring, hidden for a mouse user, shows once a pad is used; a click hides it.
TEST_F(WithGame, thePadShowsTheFocusRing) {
  HeadlessApp app;
  app->project.st.Game = game.str();
  app.draw();
  auto ring = [&] { return app.dst().pixel((674 + 844) / 2, 162 - 3) == ink; };  // round "Choose folder…"
  EXPECT_FALSE(ring());
  pressPad(app, {PadButton::down});
  app.draw();
  EXPECT_TRUE(ring());
  app.click(450, 20);
  app.draw();
  EXPECT_FALSE(ring());
}

// ---- screen readers ----

// Keeps the focus events the app publishes; always listening.
struct FocusEvents : a11y::Exporter {
  std::vector<std::string> focused;  // the names of the nodes that took the focus, in order
  bool pump() override { return false; }
  bool listening() const override { return true; }
  void publish(const a11y::Tree& tree, const std::vector<a11y::Event>& events, a11y::Place) override {
    for (const auto& e : events)
      if (e.kind == a11y::Event::Kind::focus) focused.push_back(tree.nodes[static_cast<size_t>(e.node)].name);
  }
};

TEST_F(WithGame, aPadsFocusMoveIsToldAsTabsIs) {
  std::vector<std::string> told[2];
  for (bool pad : {false, true}) {
    HeadlessApp app;
    app->project.st.Game = game.str();
    auto reader = std::make_unique<FocusEvents>();
    auto* events = reader.get();
    app->readers.reader = std::move(reader);
    for (int i = 0; i < 2; i++) {
      if (pad) pressPad(app, {PadButton::down});
      else app.type({{KeyCode::tab}});
    }
    app.draw();
    told[pad] = events->focused;
  }
  EXPECT_EQ(told[1], (std::vector<std::string>{"Choose folder\u2026", "Change\u2026"}));
  EXPECT_EQ(told[1], told[0]);
}

// ---- the hint line ----

using platform::PadKind;
using Hints = std::vector<std::string>;

TEST_F(WithGame, theHintsNameTheButtonsAsEachKindOfPadDoes) {
  struct Case {
    PadKind kind;
    Hints choose, picker;
  } cases[] = {
      {PadKind::xbox, {"A Select", "B Back", "Menu Build 1"}, {"A Pick", "LB RB Platform", "LT RT Page"}},
      {PadKind::playstation,
       {"Cross Select", "Circle Back", "Options Build 1"},
       {"Cross Pick", "L1 R1 Platform", "L2 R2 Page"}},
      {PadKind::nintendo, {"B Select", "A Back", "+ Build 1"}, {"B Pick", "L R Platform", "ZL ZR Page"}},
  };
  for (const auto& c : cases) {
    HeadlessApp app, picker(1, true);
    app->view.scr = scChoose;
    app->project.st.Picked = std::vector<std::string>{"hd"};
    for (auto* a : {&app, &picker}) {
      (*a)->win.padKind = c.kind;
      pressPad(*a, {PadButton::right});
      a->draw();
    }
    EXPECT_EQ(padHints(*app), c.choose);
    EXPECT_EQ(padHints(*picker), c.picker);
  }
}

TEST_F(WithGame, eachScreenHintsWhatActsOnIt) {
  struct Case {
    std::string what;
    std::function<void(App&)> setUp;
    Hints hints;
  } cases[] = {
      {"start", [](App&) {}, {"A Select", "Menu Choose what to build"}},
      {"what to build, nothing ticked", [](App& a) {
         a.view.scr = scChoose;
         a.project.st.Picked.emplace();
       }, {"A Select", "B Back"}},
      {"work", [](App& a) { atWork(a, true); }, {"A Select", "B Cancel"}},
      {"the close question", [](App& a) {
         atWork(a, true);
         a.view.asking = true;
       }, {"A Select", "B Keep building"}},
      {"the path field", [](App& a) { a.startTyping(folderFor::game); }, {"A Use this folder", "B Close"}},
      {"done", [](App& a) {
         a.view.scr = scDone;
         a.project.launchers = {"/b/One (trelkin).sh"};
       }, {"A Select", "Menu Play One"}},
  };
  for (const auto& c : cases) {
    HeadlessApp app;
    app->project.st.Game = game.str();
    c.setUp(*app);
    pressPad(app, {PadButton::up});
    app.draw();
    EXPECT_EQ(padHints(*app), c.hints) << c.what;
  }
}

// The line shows while the pad is the last thing used and a pad is plugged in.
TEST_F(WithGame, aKeyTheMouseOrPullingThePadOutHidesTheHints) {
  HeadlessApp app;
  app->project.st.Game = game.str();
  // The foot of the window below the screen's buttons, as drawn now.
  auto foot = [&] {
    std::vector<Color> out;
    for (int y = 565; y < 580; y++)
      for (int x = 500; x < 864; x++) out.push_back(app.dst().pixel(x, y));
    return out;
  };
  app.draw();
  const auto plain = foot();
  auto shown = [&] {
    app.draw();
    EXPECT_EQ(foot() != plain, !padHints(*app).empty());
    return !padHints(*app).empty();
  };
  EXPECT_FALSE(shown());
  pressPad(app, {PadButton::down});
  EXPECT_TRUE(shown());
  app.type({{KeyCode::tab}});
  EXPECT_FALSE(shown());
  pressPad(app, {PadButton::down});
  app.click(450, 20);
  EXPECT_FALSE(shown());
  pressPad(app, {PadButton::down});
  app->win.text = "x";
  app->Update();
  app->win.text.clear();
  EXPECT_FALSE(shown());
  pressPad(app, {PadButton::down});
  app->win.pads = 0;
  EXPECT_FALSE(shown());
}

// A player's folders rather than the test's, the game taken as found.
void asAPlayerSeesIt(App& app) {
  app.project.st.Root = "/home/you/trelkin";
  app.project.st.Game = "/home/you/.local/share/Steam/steamapps/common/Harbor Lights";
  app.project.found = i18n::said("Found in your Steam library");
  app.view.seen = {app.project.st.Game, app.project.found.shown, app.project.m.Game.Files, 0, true};
}

// Pictures of the hints for the README, written when TRELKIN_PICTURES names
// a folder: the start screen with an Xbox pad, what to build with a
// PlayStation pad, the work screen with a Nintendo pad.
TEST_F(WithGame, hintPictures) {
  const char* folder = std::getenv("TRELKIN_PICTURES");
  struct Case {
    std::string file;
    PadKind kind;
    std::function<void(App&)> setUp;
    PadButton press;
  } cases[] = {
      {"pad-start.png", PadKind::xbox, [](App&) {}, PadButton::down},
      {"pad-choose.png", PadKind::playstation,
       [](App& a) {
         a.view.scr = scChoose;
         a.project.st.Picked = std::vector<std::string>{"hd"};
       },
       PadButton::right},
      {"pad-work.png", PadKind::nintendo,
       [](App& a) {
         atWork(a, true);
         auto live = a.live.lock();
         live->start = std::chrono::steady_clock::now() - 754s;
         live->step = 4;
         live->steps = 11;
         live->stepText = "Tidewatch: finding every function (about 15 minutes, once)";
       },
       PadButton::right},
      {"pad-cancel.png", PadKind::xbox, [](App& a) { atWork(a, true); }, PadButton::east},
  };
  for (const auto& c : cases) {
    HeadlessApp app;
    asAPlayerSeesIt(*app);
    c.setUp(*app);
    app->win.padKind = c.kind;
    pressPad(app, {c.press});
    app.draw();
    EXPECT_FALSE(padHints(*app).empty()) << c.file;
    if (folder) {
      ASSERT_TRUE(app.dst().writePNG(std::string(folder) + "/" + c.file));
    }
  }
}

// Pictures of the start screen, a pad in use, on a handheld's 1280 x 800
// screen whose desktop asks for scale 1 and for 1.5 (which the window
// lowers to what fits, less a title bar), centred as the window asks to
// be. Written when TRELKIN_PICTURES names a folder.
TEST_F(WithGame, handheldPictures) {
  const char* folder = std::getenv("TRELKIN_PICTURES");
  constexpr int screenW = 1280, screenH = 800;
  for (double desktop : {1.0, 1.5}) {
    HeadlessApp app(platform::fittingScale(desktop, {LW, LH}, {screenW, screenH - 40}));
    asAPlayerSeesIt(*app);
    pressPad(app, {PadButton::down});
    app.draw();
    std::vector<uint32_t> screen(screenW * screenH, 0xff2b303bu);
    int left = (screenW - app.dst().width()) / 2, top = (screenH - app.dst().height()) / 2;
    for (int y = std::max(0, top); y < std::min(screenH, top + app.dst().height()); y++)
      for (int x = std::max(0, left); x < std::min(screenW, left + app.dst().width()); x++) {
        Color c = app.dst().pixel(x - left, y - top);
        screen[static_cast<size_t>(y * screenW + x)] = 0xff000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
      }
    EXPECT_TRUE(left >= 0 && top >= 0) << "at " << desktop << " the window fits the screen";
    if (!folder) continue;
    platform::Canvas shot(platform::Pixels{screen.data(), screenW, screenH, screenW * 4});
    ASSERT_TRUE(shot.writePNG(std::string(folder) + (desktop == 1 ? "/handheld-1.png" : "/handheld-1.5.png")));
  }
}

// ---- text without a keyboard ----

TEST_F(WithGame, thePathFieldAsksForTheOnScreenKeyboardWhileThePadIsUsed) {
  HeadlessApp app;
  app->startTyping(folderFor::root);
  pressPad(app, {PadButton::left});
  EXPECT_TRUE(app->win.screenKeyboard);
  app.type({{KeyCode::left}});
  EXPECT_FALSE(app->win.screenKeyboard);
  pressPad(app, {PadButton::right});
  EXPECT_TRUE(app->win.screenKeyboard);
  pressPad(app, {PadButton::east});  // closes the field
  pressPad(app, {});
  EXPECT_FALSE(app->win.screenKeyboard);
}
}  // namespace
