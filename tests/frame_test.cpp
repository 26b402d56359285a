// The window frame and screenshot mode, drawn headlessly and checked at
// pixels, registered rectangles and the files written.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/headless.hpp"
#include "ui/browse.hpp"
#include "ui/kit.hpp"

namespace {
namespace fs = std::filesystem;

const Color band = rgb(0x0b0e14);
// A screen number that draws no body, so that only the frame is seen.
constexpr auto noBody = static_cast<screen>(99);

// Sample points are in logical units and multiplied by k, so at scale 2 the point (5, 91) reads
// device pixel (10, 182). The pairs 91/92 and 95/96 pin both edges of the accent stripe: rows 0 to
// 91 are band, 92 to 95 accent, and the background starts at 96.
TEST(Frame, headerAccentAndBackgroundAtEachScale) {
  for (double k : {1.0, 2.0}) {
    HeadlessApp app(k);
    app->view.scr = noBody;
    app.draw();
    auto& dst = app.dst();
    ASSERT_EQ(dst.width(), static_cast<int>(900 * k));
    ASSERT_EQ(dst.height(), static_cast<int>(580 * k));
    auto at = [&](int x, int y) { return dst.pixel(static_cast<int>(x * k), static_cast<int>(y * k)); };
    EXPECT_EQ(at(5, 5), band) << k;
    EXPECT_EQ(at(5, 91), band) << k;
    EXPECT_EQ(at(5, 92), app->view.accent) << k;
    EXPECT_EQ(at(899, 95), app->view.accent) << k;
    EXPECT_EQ(at(5, 96), bg) << k;
    EXPECT_EQ(at(450, 300), bg) << k;
    EXPECT_EQ(at(899, 579), bg) << k;
  }
}

// Two apps that differ only in their title must draw the same 96 header rows, pixel for pixel, so
// the set title spells out what an empty one falls back to.
TEST(Frame, emptyTitleShowsTheFallbackHeading) {
  HeadlessApp named, untitled;
  named->project.m.Title = "zarnow trelkins";
  untitled->project.m.Title = "";
  named.draw();
  untitled.draw();
  int differ = 0;
  for (int y = 0; y < 96; y++)
    for (int x = 0; x < 900; x++) differ += named.dst().pixel(x, y) != untitled.dst().pixel(x, y);
  EXPECT_EQ(differ, 0);
}

TEST(Frame, updateButtonEndsAt864AndGrowsLeft) {
  HeadlessApp app;
  app->view.scr = noBody;
  app.draw();
  EXPECT_TRUE(app->kit.nextHits.empty());
  // Starting at the right edge, the first tag only has to give a button of some width; the second,
  // longer tag must then reach further left than the first.
  int previousLeft = 864;
  for (std::string tag : {"v1.0", "v1.2.3-a-very-long-release-tag"}) {
    app->newTag = tag;
    app.draw();
    // Still one rectangle after the second draw, so each draw starts the list afresh instead of
    // adding to it.
    ASSERT_EQ(app->kit.nextHits.size(), 1u);
    irect r = app->kit.nextHits[0].r;
    int width = static_cast<int>(app->width(tag + " is out: download", 15, regular) + 32);
    // The edges are whole pixels while the text width is fractional, hence the tolerance of one.
    EXPECT_NEAR(r.maxX, 864, 1);
    EXPECT_NEAR(r.maxX - r.minX, width, 1);
    EXPECT_EQ(r.minY, 50);
    EXPECT_EQ(r.maxY, 80);
    EXPECT_LT(r.minX, previousLeft);
    previousLeft = r.minX;
  }
}

// The scheme must match exactly from the first byte: plain http, a leading space and upper-case
// HTTPS are all refused, as are local paths and the empty string.
TEST(Frame, onlyWebAddressesAreOpened) {
  for (std::string url : {"", "http://example.com/", "file:///etc/passwd", "/usr/bin/xterm", "javascript:x",
                          " https://example.com/", "HTTPS://example.com/"})
    EXPECT_FALSE(openPage(url)) << url;
}

TEST(Frame, allGamesButtonOnEveryScreenButWorkAndPicker) {
  struct Case {
    screen scr;
    bool shown;
  } cases[] = {{scStart, true},  {scDone, true},  {scFail, true},
               {scChoose, true}, {scWork, false}, {scPick, false}};
  for (auto c : cases) {
    // A new app for each case, so no rectangle registered for an earlier screen can satisfy the
    // check.
    HeadlessApp app(1, true);
    app->view.scr = c.scr;
    app.draw();
    EXPECT_EQ(app.registered({734, 50, 864, 80}), c.shown) << "screen " << c.scr;
  }
  HeadlessApp single;
  single->view.scr = noBody;
  single.draw();
  EXPECT_TRUE(single->kit.nextHits.empty());
}

TEST(Frame, allGamesButtonOpensThePicker) {
  HeadlessApp app(1, true);
  app->view.scr = scDone;
  app.draw();
  // The draw above registers the button; (800, 65) lies inside its rectangle, 734 to 864 across
  // and 50 to 80 down.
  app.press(800, 65);
  EXPECT_EQ(app->view.scr, scPick);
}

// The columns in the message line's band that show anything but the background.
std::pair<int, int> messageExtent(HeadlessApp& app) {
  // Both start outside the picture, so an empty band gives {900, -1}, and a right edge of -1 means
  // nothing was drawn. Pixels are read unscaled, which fits an app at scale 1 only.
  int left = 900, right = -1;
  for (int y = 540; y < 580; y++)
    for (int x = 0; x < 900; x++)
      if (app.dst().pixel(x, y) != bg) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

TEST(Frame, messageLineIsShortenedToItsWidth) {
  HeadlessApp app;
  app.draw();
  EXPECT_EQ(messageExtent(app).second, -1);
  app->view.msg = std::string(400, 'm') + " the end";
  app.draw();
  auto [left, right] = messageExtent(app);
  EXPECT_GE(left, 36);
  EXPECT_LE(right, 864);
  // The text must still fill most of the line, so dropping it or cutting it very short fails too.
  EXPECT_GT(right, 700);
}

// Screenshot mode over a temporary folder, with the fake Steam library
// under a temporary folder of its own.
class Shots : public ::testing::Test {
 protected:
  TempDir out, tmp;
  // Members are initialised in the order they are declared, so tmp must stay above this line,
  // which reads its path.
  ScopedEnv tmpdir{"TMPDIR", tmp.str().c_str()};
  // Throws if the shots folder does not exist, which fails the test. The names are sorted because
  // directory iteration has no fixed order.
  std::vector<std::string> pictures() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(out.path() / "shots")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A failed ASSERT here only leaves this helper; the calling test goes on to its own checks.
  void run(HeadlessApp& app) {
    app->screenshots.shots = (out.path() / "shots").string();
    ASSERT_TRUE(platform::runHeadless({.size = {LW, LH}}, app->win, app->callbacks()));
  }
};

TEST_F(Shots, savesOnlyOnTheFirstDrawAfterEachSeventhUpdate) {
  HeadlessApp app;
  app->screenshots.shots = (out.path() / "shots").string();
  for (int i = 1; i <= 7; i++) {
    app->Update();
    app.draw();
    EXPECT_EQ(app->screenshots.shotN, i == 7 ? 1 : 0) << "update " << i;
  }
  // A second draw with no update in between must not save another picture.
  app.draw();
  EXPECT_EQ(app->screenshots.shotN, 1);
  EXPECT_EQ(pictures(), std::vector<std::string>{"screen-0.png"});
}

TEST_F(Shots, singleGameWithChoicesMakesSevenPictures) {
  HeadlessApp app;
  ASSERT_FALSE(app->project.m.Choices.empty());
  fs::create_directories(out.path() / "shots");
  // A file left from an earlier run must be overwritten: a PNG has the letters "PNG" at bytes 1 to
  // 3, while "old" would give "ld".
  out.write("shots/screen-0.png", "old");
  run(app);
  EXPECT_EQ(pictures(), (std::vector<std::string>{"screen-0.png", "screen-1.png", "screen-2.png", "screen-3.png",
                                                  "screen-4.png", "screen-5.png", "screen-6.png"}));
  EXPECT_EQ(readFile(out.path() / "shots/screen-0.png").substr(1, 3), "PNG");
  EXPECT_EQ(app->kit.frame, 58);  // scene 7 at update 57 asks to quit; update 58 ends the loop
  EXPECT_EQ(app->view.scr, scChoose);
  std::vector<std::string> picked;
  // The scene picks every fourth choice, at indices 0, 4, 8 and so on.
  for (size_t i = 0; i < app->project.m.Choices.size(); i += 4) picked.push_back(app->project.m.Choices[i].ID);
  EXPECT_EQ(app->project.st.Picked, picked);
}

// Without choices the scene for choosing is left out, so the numbering ends at 5 instead of 6.
TEST_F(Shots, withoutChoicesSixPictures) {
  HeadlessApp app;
  app->project.m.Choices.clear();
  run(app);
  EXPECT_EQ(pictures().size(), 6u);
  EXPECT_EQ(pictures().back(), "screen-5.png");
}

TEST_F(Shots, allGamesModeSavesOnlyThePicker) {
  HeadlessApp app(1, true);
  run(app);
  EXPECT_EQ(pictures(), std::vector<std::string>{"screen-0.png"});
  // Scene n starts at update 8n + 1, so here scene 1 asks to quit at update 9 and update 10 ends
  // the loop.
  EXPECT_EQ(app->kit.frame, 10);
}

TEST_F(Shots, pictureHasTheDeviceResolution) {
  HeadlessApp app(2);
  app->project.m.Choices.clear();
  run(app);
  std::string png = readFile(out.path() / "shots/screen-5.png");
  ASSERT_GT(png.size(), 24u);
  // Reads a big-endian number from the PNG header, where the width is at byte 16 and the height at
  // 20. The cast matters: 1160 is 0x0488, and 0x88 as a signed char would be extended to a
  // negative number and spoil the upper bytes.
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = at; i < at + 4; i++) v = v << 8 | static_cast<uint8_t>(png[i]);
    return v;
  };
  EXPECT_EQ(be32(16), 1800u);
  EXPECT_EQ(be32(20), 1160u);
}

TEST_F(Shots, firstSceneFakesASteamLibrary) {
  HeadlessApp app;
  app->project.m.Game.Steam = "Some Game";
  // Each pattern must become one real file: the first alternative is taken, "*" turns into "game"
  // and "?" into "x", so "a*b?.dat" gives "agamebx.dat".
  app->project.m.Game.Files = {"GAME.EXE|game.exe", "a*b?.dat", "data/*.pak"};
  app->screenshots.shots = (out.path() / "shots").string();
  app->Update();
  fs::path lib = tmp.path() / "SteamLibrary/steamapps/common/Some Game";
  EXPECT_EQ(app->project.st.Game, lib.string());
  EXPECT_EQ(app->project.found.shown, "Found in your Steam library");
  EXPECT_TRUE(fs::is_regular_file(lib / "GAME.EXE"));
  EXPECT_TRUE(fs::is_regular_file(lib / "agamebx.dat"));
  EXPECT_TRUE(fs::is_regular_file(lib / "data/game.pak"));
  auto live = app->live.lock();
  EXPECT_EQ(live->lines.size(), 8u);
  EXPECT_EQ(live->step, 4);
  EXPECT_EQ(live->steps, 11);
  // The start is set back by 754 seconds, 12 minutes 34; the tolerance covers the time the test
  // itself takes.
  EXPECT_NEAR(std::chrono::duration<double>(std::chrono::steady_clock::now() - live->start).count(), 754, 5);
}

TEST_F(Shots, eachSceneSetsItsScreenAndData) {
  struct Case {
    int64_t n;
    screen scr;
    std::function<void(App&)> check;
  } cases[] = {
      {1, scStart, [](App& a) { EXPECT_TRUE(a.project.st.Game.empty()); }},
      {2, scWork, [](App& a) { EXPECT_FALSE(a.view.details); }},
      {3, scWork, [](App& a) { EXPECT_TRUE(a.view.details); }},
      {4, scDone,
       [](App& a) {
         ASSERT_EQ(a.project.launchers.size(), 2u);
         EXPECT_EQ(fs::path(a.project.launchers[0]).parent_path().string(), a.project.repoDir());
         EXPECT_TRUE(a.project.launchers[0].ends_with(" (trelkin).cmd"));
       }},
      {5, scFail,
       [](App& a) {
         auto live = a.live.lock();
         ASSERT_EQ(live->lines.size(), 15u);
         EXPECT_EQ(live->lines[9], "[1/11] Checking the tools the pipeline needs");
         EXPECT_EQ(live->lines.back(), "Setup stopped: " + live->reason.english);
         EXPECT_FALSE(a.logPath.empty());
       }},
  };
  for (auto& c : cases) {
    HeadlessApp app;
    app->screenshots.shots = (out.path() / "shots").string();
    app->screenshots.shotN = c.n;
    // Jumps straight to scene n without playing those before it: for n = 4 the count is set to 32,
    // and the next update, the 33rd, sets up that scene.
    app->kit.frame = 8 * c.n;
    // Entering a scene must clear a message left by the one before.
    app->view.msg = "left over";
    app->Update();
    EXPECT_EQ(app->view.scr, c.scr) << "scene " << c.n;
    EXPECT_TRUE(app->view.msg.empty());
    c.check(*app);
  }
}
}  // namespace
