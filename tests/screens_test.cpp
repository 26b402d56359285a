// The start, what-to-build, work, done and failure screens, drawn headlessly:
// clicks through them with scripted input, the rectangles they register,
// pixels at the positions the layout fixes, and their small text rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "base/buildinfo.hpp"
#include "base/i18n.hpp"
#include "net/meter.hpp"
#include "support/archives.hpp"
#include "support/eventually.hpp"
#include "support/headless.hpp"
#include "support/xwindow.hpp"
#include "ui/kit.hpp"
#include "ui/screens.hpp"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr irect mainButton{634, 478, 864, 532};
constexpr irect buildButton{664, 510, 864, 564};
constexpr irect selectButton{208, 518, 368, 558};
constexpr irect logButton{208, 518, 368, 558};

// Whether the button at r shows label: its pixels are those of the same
// button drawn alone.
bool shows(HeadlessApp& app, irect r, std::string_view label, bool primary, bool on) {
  platform::Canvas alone(app.dst().width(), app.dst().height());
  alone.fill(bg);
  size_t hits = app->kit.nextHits.size();
  bool hover = app->kit.hover;
  app->button(alone, r.minX, r.minY, r.maxX - r.minX, r.maxY - r.minY, label, primary, on, [] {});
  app->kit.nextHits.resize(hits);
  app->kit.hover = hover;
  for (int y = r.minY; y < r.maxY; y++)
    for (int x = r.minX; x < r.maxX; x++)
      if (app.dst().pixel(x, y) != alone.pixel(x, y)) return false;
  return true;
}

TEST_F(WithGame, startShowsTheGameAndEnablesTheMainButton) {
  HeadlessApp app;
  app->project.m.Choices.clear();
  app->project.st.Game = game.str();
  app->project.found = i18n::said("Chosen by you");
  app.draw();
  EXPECT_EQ(app.dst().pixel(62, 167), good);
  EXPECT_EQ(app.dst().pixel(640, 505), app->view.accent);
  EXPECT_TRUE(app.registered(mainButton));
  EXPECT_TRUE(shows(app, mainButton, "Build my trelkin", true, true));
  // A found game hides "Where to get it…" and lowers "Choose folder…".
  EXPECT_TRUE(app.registered({674, 162, 844, 202}));
  EXPECT_FALSE(app.registered({674, 184, 844, 224}));
  EXPECT_TRUE(app.registered({674, 288, 844, 328}));
}

TEST(Start, gameNotFoundDisablesTheMainButton) {
  HeadlessApp app;
  app->project.st.Game.clear();
  app.draw();
  EXPECT_EQ(app.dst().pixel(62, 167), warn);
  EXPECT_EQ(app.dst().pixel(640, 505), panel);
  EXPECT_FALSE(app.registered(mainButton));
  EXPECT_TRUE(shows(app, mainButton, "Choose what to build", true, false));
  app.click(700, 500);
  EXPECT_EQ(app->view.scr, scStart);
}

TEST(Start, whereToGetItOnlyForAnHttpsAddress) {
  struct Case {
    std::string get;
    bool offered;
  } cases[] = {{"https://example.com/shop", true}, {"http://example.com/shop", false}, {"", false}};
  for (auto& c : cases) {
    HeadlessApp app;
    app->project.st.Game.clear();
    app->project.m.Game.Get = c.get;
    app.draw();
    EXPECT_EQ(app.registered({674, 184, 844, 224}), c.offered) << c.get;
    EXPECT_EQ(app.registered({674, 136, 844, 176}), c.offered) << c.get;
    EXPECT_EQ(app.registered({674, 162, 844, 202}), !c.offered) << c.get;
  }
}

// The start screen re-checks the folder at most once every 30 updates, and
// at once when the folder or how it was found changes.
TEST_F(WithGame, gameCheckIsFreshWithinASecond) {
  HeadlessApp app;
  TempDir empty;
  app->project.st.Game = empty.str();
  app->project.found = {};
  app->kit.frame = 100;
  EXPECT_FALSE(app->gameFound());
  empty.write("HARBOR.EXE", "");
  empty.write("data/one.pak", "");
  app->kit.frame = 129;
  EXPECT_FALSE(app->gameFound());
  app->kit.frame = 130;
  EXPECT_TRUE(app->gameFound());
  fs::remove(empty.path() / "HARBOR.EXE");
  app->project.st.Game = game.str();  // another folder chosen
  EXPECT_TRUE(app->gameFound());
  app->project.st.Game = empty.str();
  EXPECT_FALSE(app->gameFound());
  empty.write("HARBOR.EXE", "");
  app->project.found = i18n::said("Chosen by you");  // the same folder chosen again
  EXPECT_TRUE(app->gameFound());
}

TEST_F(WithGame, choicesTickSelectAndCount) {
  HeadlessApp app;
  ASSERT_EQ(app->project.m.Choices.size(), 3u);
  app->project.st.Game = game.str();
  app->project.st.Picked.reset();
  app.click(700, 500);
  ASSERT_EQ(app->view.scr, scChoose);
  app.draw();
  EXPECT_FALSE(app.registered(buildButton));
  EXPECT_TRUE(shows(app, buildButton, "Build", true, false));
  EXPECT_TRUE(shows(app, selectButton, "Select all", false, true));

  app.click(100, 200);  // first tile
  app.click(600, 230);  // third tile
  EXPECT_EQ(*app->project.st.Picked, (std::vector<std::string>{"hd", "editor"}));
  app.draw();
  EXPECT_TRUE(app.registered(buildButton));
  EXPECT_TRUE(shows(app, buildButton, "Build 2", true, true));

  app.click(100, 200);  // unticks, and ticking again goes to the end
  app.click(100, 200);
  EXPECT_EQ(*app->project.st.Picked, (std::vector<std::string>{"editor", "hd"}));

  app.click(300, 530);
  EXPECT_EQ(*app->project.st.Picked, (std::vector<std::string>{"hd", "music", "editor"}));
  app.draw();
  EXPECT_TRUE(shows(app, selectButton, "Select none", false, true));
  EXPECT_TRUE(shows(app, buildButton, "Build 3", true, true));
  app.click(300, 530);
  EXPECT_TRUE(app->project.st.Picked->empty());

  app.click(100, 530);
  EXPECT_EQ(app->view.scr, scStart);
}

TEST(Choose, unknownIdsAreNotCountedAndSelectNoneDropsThem) {
  HeadlessApp app;
  app->view.scr = scChoose;
  app->project.st.Picked = std::vector<std::string>{"gone", "music", "hd", "editor"};
  app.draw();
  EXPECT_TRUE(shows(app, buildButton, "Build 3", true, true));
  app.click(300, 530);
  EXPECT_TRUE(app->project.st.Picked->empty());
}

TEST(Choose, tileBoxesAndHover) {
  HeadlessApp app;
  app->view.scr = scChoose;
  app->project.st.Picked = std::vector<std::string>{"music"};
  app->win.x = 40;  // over the first tile
  app->win.y = 190;
  app.draw();
  auto& dst = app.dst();
  // Box of tile i at (x + 14, y + 17); its tick runs through (x + 24, y + 33).
  EXPECT_EQ(dst.pixel(36 + 14 + 6, 180 + 17 + 4), edge);
  EXPECT_EQ(dst.pixel(313 + 14 + 6, 180 + 17 + 4), app->view.accent);
  EXPECT_EQ(dst.pixel(313 + 24, 180 + 33), white);
  EXPECT_EQ(dst.pixel(36 + 14 + 10, 180 + 17 + 16), edge);
  EXPECT_EQ(dst.pixel(40, 230), lighten(panel, 12));
  EXPECT_EQ(dst.pixel(320, 230), panel);
  EXPECT_TRUE(app->kit.hover);
  for (int i = 0; i < 3; i++)
    EXPECT_TRUE(app.registered({36 + 277 * i, 180, 36 + 277 * i + 266, 236})) << i;
}

// The work screen at step n of m, drawn after update number frame.
void drawWorkAt(HeadlessApp& app, int64_t n, int64_t m, int64_t frame) {
  app->view.scr = scWork;
  {
    auto live = app->live.lock();
    live->step = n;
    live->steps = m;
    live->start = std::chrono::steady_clock::now();
  }
  app->kit.frame = frame;
  app.draw();
}

TEST(Work, stepLineBarAndDetails) {
  HeadlessApp app;
  drawWorkAt(app, 4, 11, 90);  // the sweep at the left end of the fill
  auto& dst = app.dst();
  double bw = 828.0 * 3 / 11;
  EXPECT_EQ(dst.pixel(60, 203), lighten(app->view.accent, 50));
  EXPECT_EQ(dst.pixel(36 + static_cast<int>(bw) - 10, 203), app->view.accent);
  EXPECT_EQ(dst.pixel(36 + static_cast<int>(bw) + 10, 203), panel);
  EXPECT_EQ(dst.pixel(450, 300), bg);  // no output panel
  EXPECT_TRUE(shows(app, {36, 518, 196, 558}, "Show details", false, true));

  app.click(100, 530);
  EXPECT_TRUE(app->view.details);
  app.draw();
  EXPECT_EQ(dst.pixel(450, 500), logPanel);
  EXPECT_TRUE(shows(app, {36, 518, 196, 558}, "Hide details", false, true));
  EXPECT_TRUE(app.registered({704, 518, 864, 558}));
}

TEST(Work, stepLineText) {
  struct Case {
    int64_t step, steps;
    std::string text, line;
  } cases[] = {
      {3, 7, "Fetching tools", "Step 3 of 7:  Fetching tools"},
      {1, 1, "", "Step 1 of 1:  "},
      {0, 0, "Getting the trelkin's source", "Getting the trelkin's source"},
      {2, -1, "odd", "odd"},
  };
  for (const auto& c : cases) EXPECT_EQ(stepLine(c.step, c.steps, c.text), c.line) << c.line;
}

// The details panel holds the 14 newest lines, the newest at the bottom:
// each row's pixels are those of its line drawn alone.
TEST(Work, detailsShowTheNewestFourteenLines) {
  HeadlessApp app;
  {
    auto live = app->live.lock();
    live->lines.clear();
    for (int i = 0; i < 20; i++) live->lines.push_back("output line " + std::to_string(i));
  }
  app->view.details = true;
  drawWorkAt(app, 1, 2, 0);
  auto rowShows = [&](int row, const std::string& line) {
    platform::Canvas alone(app.dst().width(), app.dst().height());
    alone.fill(logPanel);
    double y = 268 + 16.5 * row;
    drawOutputLine(*app, alone, line, y);
    for (int py = static_cast<int>(y) + 1; py < static_cast<int>(y) + 15; py++)
      for (int x = 52; x < 400; x++)
        if (app.dst().pixel(x, py) != alone.pixel(x, py)) return false;
    return true;
  };
  EXPECT_TRUE(rowShows(0, "output line 6"));
  EXPECT_TRUE(rowShows(13, "output line 19"));
  EXPECT_FALSE(rowShows(13, "output line 18"));
}

TEST(Work, sweepTravelsAlongTheFill) {
  HeadlessApp app;
  drawWorkAt(app, 11, 11, 45);  // half way: the sweep's left end at 36 + (bw - 60) / 2
  double bw = 828.0 * 10 / 11;
  int mid = 36 + static_cast<int>((bw - 60) / 2) + 30;
  EXPECT_EQ(app.dst().pixel(mid, 203), lighten(app->view.accent, 50));
  EXPECT_EQ(app.dst().pixel(60, 203), app->view.accent);
}

// The bar never looks empty: at least 2 %, whatever the run's share.
TEST(Work, progressFraction) {
  struct Case {
    int64_t step, steps;
    double fetched, frac;
  } cases[] = {{0, 0, -1, 0.02}, {1, 11, -1, 0.02}, {4, 11, -1, 3.0 / 11}, {40, 11, -1, 1.0},
               {0, 0, 0, 0.02},  {0, 0, 0.5, 0.5},  {3, 11, 0.01, 0.02},  {0, 0, 1.5, 1.0}};
  for (auto c : cases)
    EXPECT_DOUBLE_EQ(progress(c.step, c.steps, c.fetched), c.frac) << c.step << "/" << c.steps << ", " << c.fetched;
}

TEST(Work, elapsedTime) {
  struct Case {
    int64_t s;
    std::string text;
  } cases[] = {{0, "0s"},    {45, "45s"},     {60, "1m0s"},   {754, "12m34s"},
               {3600, "1h0m0s"}, {3605, "1h0m5s"}, {-3, "0s"}, {90061, "25h1m1s"}};
  // The log and the screen write it alike in English.
  for (auto& c : cases) {
    EXPECT_EQ(seconds(std::chrono::seconds(c.s)), c.text) << c.s;
    EXPECT_EQ(shownDuration(std::chrono::seconds(c.s)), c.text) << c.s;
  }
}

// A language writes the time so far its own way; the log's stays English.
TEST(Work, elapsedTimeInTheLanguageInUse) {
  ASSERT_TRUE(i18n::use(TRELKIN_TEST_CATALOGUES, {"de"}));
  std::string shown = shownDuration(754s), logged = seconds(754s);
  ASSERT_TRUE(i18n::use(TRELKIN_TEST_CATALOGUES, {}));
  EXPECT_EQ(shown, "12 min 34 s");
  EXPECT_EQ(logged, "12m34s");
}

TEST(Done, playLabels) {
  struct Case {
    std::string path, label;
  } cases[] = {
      {"/home/a/trelkin/harbor/Harbor Lights (trelkin).cmd", "Play Harbor Lights"},
      {"C:\\Users\\a\\trelkin\\harbor\\Tidewatch (trelkin).sh", "Play Tidewatch"},
      {"/b/Tidewatch(trelkin).sh", "Play Tidewatch"},
      {"/b/run", "Play run"},
      {"/b/v1.2/start.game.sh", "Play start.game"},
      {"/b/ Spaced .cmd", "Play Spaced"},
      {"/b/\u3000Wide\u00a0(trelkin).sh", "Play Wide"},
      {"/b/Em\u2003.sh", "Play Em"},
      {"plain.sh", "Play plain"},
  };
  for (auto& c : cases) EXPECT_EQ(playLabel(c.path), c.label) << c.path;
}

TEST(Done, playButtonsAndTheRebuildLabel) {
  // ref: a release tag picked in the all-games mode, which takes the place
  // of the build-time commit.
  struct Case {
    std::string built, ref, label;
  } cases[] = {{"", "", "Rebuild"},
               {commit, "", "Rebuild"},
               {"0123456789abcdef", "", "Update to this version"},
               {commit, "v2.0", "Update to this version"},
               {"v2.0", "v2.0", "Rebuild"}};
  for (auto& c : cases) {
    HeadlessApp app;
    app->view.scr = scDone;
    app->picker.ref = c.ref;
    app->project.launchers = {"/b/One (trelkin).sh", "/b/Two (trelkin).sh"};
    app->project.st.Built = c.built;
    app.draw();
    EXPECT_TRUE(shows(app, {614, 304, 864, 346}, c.label, false, true)) << c.built;
    EXPECT_TRUE(shows(app, {36, 268, 456, 326}, "Play Two", true, true));
    EXPECT_EQ(app.dst().pixel(40, 230), app->view.accent);
    app.click(700, 320);
    EXPECT_EQ(app->view.scr, scStart);
  }
}

TEST(Fail, tailAndPanelTop) {
  struct Case {
    std::string reason;
    int top;          // the panel's first row
    int drawnLines;   // tail lines that fit above y 490
  } cases[] = {{"short", 220, 12},
               {"one\ntwo\nthree", 240, 12},
               {std::string(11, '\n'), 456, 2},
               {std::string(12, '\n'), 480, 0}};
  for (auto& c : cases) {
    HeadlessApp app;
    app->view.scr = scFail;
    {
      auto live = app->live.lock();
      live->reason = {c.reason, c.reason};
      live->lines.clear();
      for (int i = 0; i < 20; i++) live->lines.push_back("  line " + std::to_string(i) + "   ");
    }
    app.draw();
    auto& dst = app.dst();
    EXPECT_EQ(dst.pixel(450, c.top - 2), bg) << c.top;
    EXPECT_EQ(dst.pixel(450, c.top + 1), logPanel) << c.top;
    EXPECT_EQ(dst.pixel(450, 505), logPanel) << c.top;
    EXPECT_EQ(dst.pixel(450, 507), bg) << c.top;
    // Rows holding text inside the panel, between its top and 506.
    int drawn = 0;
    for (int i = 0; i < 14; i++) {
      double ly = c.top + 12 + 16.5 * i;
      bool ink = false;
      for (int y = static_cast<int>(ly) + 3; y < static_cast<int>(ly) + 13 && y < 505; y++)
        for (int x = 52; x < 300; x++) ink = ink || dst.pixel(x, y) != logPanel;
      drawn += ink;
    }
    EXPECT_EQ(drawn, c.drawnLines) << c.top;
  }
}

TEST(Fail, tailSkipsBlankLinesAndKeepsIndentation) {
  struct Case {
    std::deque<std::string> lines;
    std::vector<std::string> tail;
  } cases[] = {
      {{""}, {}},
      {{"a  ", "   ", "\t", "", "  b \t "}, {"a", "  b \t"}},
      {{"x", "Setup stopped: why"}, {"x", "Setup stopped: why"}},
      // Blank in other scripts: no-break, ideographic, em and thin spaces, a line separator.
      {{"last words", "\u00a0", "\u3000 ", "\u2003\u2009", "\u2028"}, {"last words"}},
  };
  for (auto& c : cases) {
    auto got = failTail(c.lines);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.tail);
  }
  std::deque<std::string> many;
  for (int i = 0; i < 30; i++) many.push_back(i % 2 ? "" : std::to_string(i));
  auto got = failTail(many);
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(got.front(), "6");
  EXPECT_EQ(got.back(), "28");
}

TEST(Fail, openTheLogOnlyWithALogPath) {
  for (std::string path : {"", "/tmp/build.log"}) {
    HeadlessApp app;
    app->view.scr = scFail;
    app->logPath = path;
    app.draw();
    EXPECT_EQ(app.registered(logButton), !path.empty()) << path;
    EXPECT_TRUE(app.registered({664, 518, 864, 558}));
    app.click(100, 530);
    EXPECT_EQ(app->view.scr, scStart);
  }
}

// A message on the failure screen, such as where a report went, sits
// between the output panel and the buttons and leaves the buttons whole.
TEST(Fail, aMessageSitsBetweenThePanelAndTheButtons) {
  HeadlessApp app;
  app->view.scr = scFail;
  app->logPath = "/tmp/build.log";
  app->view.msg = "Report saved as /home/you/trelkin/logs/harbor-lights-report-20250314-092653.zip";
  app.draw();
  auto& dst = app.dst();
  EXPECT_EQ(dst.pixel(450, 481), logPanel);
  EXPECT_EQ(dst.pixel(450, 484), bg);
  bool said = false;
  for (int y = 488; y < 508; y++)
    for (int x = 36; x < 300; x++) said = said || dst.pixel(x, y) != bg;
  EXPECT_TRUE(said);
  EXPECT_TRUE(shows(app, {36, 518, 196, 558}, "Back", false, true));
  EXPECT_TRUE(shows(app, logButton, "Open the log", false, true));
  EXPECT_TRUE(shows(app, {380, 518, 540, 558}, "Save a report", false, true));
  EXPECT_TRUE(shows(app, {664, 518, 864, 558}, "Try again", true, true));
}

// "Open the log" and "Open the build folder" hand their path, as one
// argument, to the system's opener (a stand-in on PATH).
TEST(Open, logAndBuildFolderReachTheOpener) {
  TempDir tmp;
  auto opener = tmp.write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.arg\"\n");
  fs::permissions(opener, fs::perms::owner_all);
  ScopedEnv path("PATH", ((tmp.path() / "bin").string() + ":/usr/bin:/bin").c_str());
  auto arg = opener.string() + ".arg";
  struct Case {
    screen scr;
    int x, y;
  } cases[] = {{scFail, 280, 530}, {scDone, 700, 270}};
  for (const auto& c : cases) {
    fs::remove(arg);
    HeadlessApp app;
    app->project.st.Root = (tmp.path() / "my builds").string();
    app->logPath = (tmp.path() / "my builds/logs/harbor-lights.log").string();
    app->view.scr = c.scr;
    app.click(c.x, c.y);
    std::string expected = c.scr == scFail ? app->logPath : app->project.repoDir();
    EXPECT_TRUE(eventually([&] { return readFile(arg) == expected; })) << readFile(arg);
  }
}

// ---- a whole build, from the start screen's button to the done screen ----

TEST_F(FromStart, buildMyTrelkinLeadsThroughTheWorkScreenToTheDoneScreen) {
  HeadlessApp app;
  app->project.m.Choices.clear();
  app->project.st.Game = game();
  app->project.st.Root = root();
  app.click(700, 505);
  ASSERT_EQ(app->view.scr, scWork);
  ASSERT_TRUE(eventually([&] {
    app->Update();
    auto live = app->live.lock();
    return live->steps == 2;
  }, patience));
  app.draw();
  // Step 1 of 2: the bar at its 2 % minimum, wholly covered by the sweep.
  EXPECT_EQ(app.dst().pixel(45, 203), lighten(app->view.accent, 50));
  EXPECT_EQ(app.dst().pixel(100, 203), panel);
  EXPECT_TRUE(app.registered({704, 518, 864, 558}));

  letTheSetupFinish();
  ASSERT_TRUE(eventually([&] {
    app->Update();
    return app->view.scr == scDone;
  }, patience));
  app.draw();
  ASSERT_EQ(app->project.launchers.size(), 1u);
  EXPECT_TRUE(shows(app, {36, 196, 456, 254}, "Play harbor", true, true));
  EXPECT_TRUE(shows(app, {614, 304, 864, 346}, "Rebuild", false, true));
}

// The work screen while a source downloads, its figures from the meter as
// the build run makes them: a picture for the README, written when
// TRELKIN_PICTURES names a folder.
TEST(Download, picture) {
  using clock = downloadMeter::clock;
  auto t0 = clock::now();
  downloadMeter meter("trelkin-examples/harbor-lights", t0);
  for (int s = 1; s <= 4; s++) meter.update(t0 + std::chrono::seconds(s), s * 3'100'000, 40'000'000);
  HeadlessApp app;
  app->view.scr = scWork;
  {
    auto live = app->live.lock();
    live->running = true;
    live->start = std::chrono::steady_clock::now() - 4s;
    live->step = 0;
    live->steps = 0;
    live->stepText = meter.line();
    live->fetched = meter.fraction();
  }
  app.draw();
  EXPECT_EQ(meter.line(), "Downloading trelkin-examples/harbor-lights: 12.4 MB of 40.0 MB (31 %) at 3.1 MB/s, 9 s left");
  if (const char* folder = std::getenv("TRELKIN_PICTURES")) {
    ASSERT_TRUE(app.dst().writePNG(std::string(folder) + "/download.png"));
  }
}

// ---- the real window under a private X server ----

TEST_F(RealWindow, buildsOnAClick) {
  XProgram& program = start({"hd"});
  ASSERT_TRUE(program.shows([&](const Grab& g) { return g.at(62, 167) == good && g.at(640, 505) == accent; }));
  program.click(700, 505);  // "Choose what to build"
  ASSERT_TRUE(program.shows([&](const Grab& g) { return g.at(56, 201) == accent && g.at(333, 201) == edge; }));
  program.click(760, 537);  // "Build 1"
  ASSERT_TRUE(program.shows([&](const Grab& g) {
    return g.at(45, 203) == lighten(accent, 50) && g.at(100, 203) == panel && g.at(100, 530) == edge;
  }));
  letTheSetupFinish();
  ASSERT_TRUE(program.shows([&](const Grab& g) { return g.at(40, 230) == accent && g.at(620, 217) == edge; }));
  EXPECT_EQ(program.stop(), 0) << program.output();
}

// A source download throttled to about 1 MB/s: the step line's figures and
// the bar's filled share advance from one second to the next.
TEST_F(RealWindow, downloadFiguresAdvance) {
  const size_t total = 6'000'000, chunk = 100'000;
  server.on(archivePath("trelkin-examples/harbor-lights", commit),
            [total, chunk](const httplib::Request&, httplib::Response& res) {
              res.set_content_provider(total, "application/zip",
                                       [chunk](size_t offset, size_t length, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(100ms);
                                         std::string bytes(std::min(chunk, length), static_cast<char>(offset));
                                         return sink.write(bytes.data(), bytes.size());
                                       });
            });
  XProgram& program = start({"hd"});
  ASSERT_TRUE(program.shows([&](const Grab& g) { return g.at(640, 505) == accent; }));
  program.click(700, 505);  // "Choose what to build"
  ASSERT_TRUE(program.shows([&](const Grab& g) { return g.at(700, 537) == accent; }));
  program.click(760, 537);  // "Build 1"
  // The bar's filled end: the rightmost accent pixel of its middle row.
  auto filled = [&](const Grab& g) {
    int end = 0;
    for (int x = 36; x < 864; x++)
      if (g.at(x, 203) == accent || g.at(x, 203) == lighten(accent, 50)) end = x;
    return end;
  };
  auto stepLine = [](const Grab& a, const Grab& b) {
    for (int y = 160; y < 186; y++)
      for (int x = 36; x < 864; x++)
        if (a.at(x, y) != b.at(x, y)) return true;
    return false;
  };
  std::vector<Grab> grabs;
  auto keep = [&](const Grab& g) {
    grabs.push_back(g);
    return true;
  };
  ASSERT_TRUE(program.shows([&](const Grab& g) { return filled(g) > 36 + 828 * 0.05; }));  // well under way
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(program.shows(keep));
    std::this_thread::sleep_for(1s);
  }
  ASSERT_EQ(grabs.size(), 2u);
  EXPECT_TRUE(stepLine(grabs[0], grabs[1]));
  EXPECT_LT(filled(grabs[0]), filled(grabs[1]));
  EXPECT_LT(filled(grabs[1]), 864 - 40);  // still downloading: the figures were live
  program.stop();
}
}  // namespace
