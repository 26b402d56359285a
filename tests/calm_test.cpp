// The frame loop draws only when the picture may have changed and paints
// only where a frame differs from the one before: a scripted session checks
// that every frame it leaves is, pixel for pixel, the same frame painted
// whole and (but on the work screen, whose clock may tick in between) what
// a full Draw of the state makes, at scale 1, 1.5 and 2. The session goes
// through the start screen (idle, hover, keys), the choices, a real build
// streaming output with a line in a script the embedded faces lack, the
// done screen, and the picker (wheel, hover, typed filter). Also how the
// changed boxes are gathered into few rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "base/buildinfo.hpp"
#include "platform/canvas.hpp"
#include "platform/frames.hpp"
#include "ui/kit.hpp"
#include "ui/screens.hpp"
#include "support/archives.hpp"
#include "support/eventually.hpp"
#include "support/headless.hpp"

namespace {
using platform::Box;
using namespace std::chrono_literals;

// Runs ticks of the frame loop's own driver over an App and compares each
// frame it leaves with the same frame painted whole.
class Loop {
 public:
  explicit Loop(App& app) : app_(app), callbacks_(app.callbacks()), driver_(callbacks_) { away(); }

  // One tick with the input as set; input that lasts one tick is then cleared.
  std::vector<Box> tick() {
    auto& canvas = driver_.surface({LW, LH}, app_.win.scale);
    std::vector<Box> changed;
    EXPECT_EQ(driver_.tick(canvas, changed), true);
    app_.win.keys.clear();
    app_.win.text.clear();
    app_.win.wheel = 0;
    frames_++;
    platform::Canvas whole(canvas.width(), canvas.height());
    canvas.paintFrame(whole);
    expectSame(canvas, whole, "painted whole");
    if (app_.view.scr != scWork) {
      platform::Canvas now(canvas.width(), canvas.height());
      app_.Draw(now);
      expectSame(canvas, now, "drawn now");
    }
    return changed;
  }
  void ticks(int n) {
    for (int i = 0; i < n; i++) tick();
  }
  // The cursor at logical pixel (x, y), or away from the window.
  void hover(double x, double y) {
    app_.win.x = static_cast<int>(x * app_.kit.k);
    app_.win.y = static_cast<int>(y * app_.kit.k);
  }
  void away() { app_.win.x = app_.win.y = -100000; }
  // A press and release at logical pixel (x, y), a tick each.
  void click(double x, double y) {
    hover(x, y);
    app_.win.held = 1;
    tick();
    app_.win.held = 0;
    tick();
  }

 private:
  void expectSame(const platform::Canvas& shown, const platform::Canvas& full, const char* how) {
    size_t row = static_cast<size_t>(shown.stride()) / 4;
    for (int y = 0; y < shown.height(); y++) {
      const uint32_t *a = shown.data() + y * row, *b = full.data() + y * row;
      if (std::memcmp(a, b, static_cast<size_t>(shown.width()) * 4) == 0) continue;
      int x = 0;
      while (a[x] == b[x]) x++;
      ADD_FAILURE() << "frame " << frames_ << " (update " << app_.kit.frame << ", screen " << app_.view.scr
                    << ") differs at (" << x << ", " << y << "): " << std::hex << a[x] << " shown, " << b[x] << " "
                    << how;
      return;
    }
  }

  App& app_;
  platform::Callbacks callbacks_;
  platform::Frames driver_;
  int frames_ = 0;
};

bool wholeImage(const std::vector<Box>& changed, const App& app) {
  return changed.size() == 1 &&
         changed[0] == Box{0, 0, static_cast<int>(LW * app.kit.k), static_cast<int>(LH * app.kit.k)};
}

class Calm : public ::testing::TestWithParam<double> {};

INSTANTIATE_TEST_SUITE_P(Scales, Calm, ::testing::Values(1.0, 1.5, 2.0));

// The local server stands in for GitHub and hands out the stream fixture.
TEST_P(Calm, startChoicesBuildAndDoneScreensPaintAsWhole) {
  HttpServer server;
  ScopedEnv web{"TRELKIN_WEB_HOST", server.base().c_str()};
  ScopedEnv api{"TRELKIN_API_HOST", server.base().c_str()};
  // Four seconds of output: the build must still run after the clicks that
  // start it and show its details, however slow the frames are (sanitizers).
  ScopedEnv lines{"STREAM_LINES", "4000"};
  ScopedEnv rate{"STREAM_RATE", "1000"};
  TempDir home;
  home.write("game/HARBOR.EXE", "exe");
  home.write("game/data/one.pak", "pak");
  HeadlessApp app(GetParam());
  app->project.st.Root = (home.path() / "trelkin").string();
  app->project.st.Game = (home.path() / "game").string();
  app->project.found = i18n::said("Chosen by you");
  serveProject(server, app->project.m.Repo, commit, fixtureProject("stream"));
  serveProject(server, "trelkin-examples/harbor-tools", "main", fixtureProject("harbor-tools"));

  Loop loop(*app);
  EXPECT_TRUE(wholeImage(loop.tick(), *app));
  EXPECT_TRUE(loop.tick().empty()) << "an idle frame paints nothing";
  app->ui([&app] {  // as the update check hands over its answer
    app->newTag = "v9.9.9";
    app->newURL = "https://example.com/release";
  });
  EXPECT_FALSE(loop.tick().empty()) << "the update notice shows at once";
  loop.hover(700, 180);  // over "Choose folder…"
  auto changed = loop.tick();
  EXPECT_FALSE(changed.empty());
  EXPECT_FALSE(wholeImage(changed, *app)) << "a hover paints the button, not the window";
  loop.away();
  app->win.keys = {{platform::KeyCode::tab}};
  loop.tick();
  app->win.keys = {{platform::KeyCode::tab, true}};
  loop.ticks(2);

  loop.click(700, 500);  // Choose what to build
  ASSERT_EQ(app->view.scr, scChoose);
  loop.hover(100, 200);
  loop.tick();
  loop.click(100, 200);  // the first choice
  loop.click(700, 530);  // Build 1
  ASSERT_EQ(app->view.scr, scWork);
  loop.click(116, 538);  // Show details
  ASSERT_TRUE(app->view.details);
  loop.away();
  ASSERT_TRUE(eventually([&] {
    loop.tick();
    std::this_thread::sleep_for(5ms);
    return app->view.scr != scWork;
  }));
  EXPECT_EQ(app->view.scr, scDone);
  {
    auto live = app->live.lock();
    EXPECT_TRUE(std::ranges::any_of(live->lines, [](auto& l) { return l.find("警告") != std::string::npos; }));
  }
  loop.ticks(3);
  loop.hover(700, 500);
  loop.ticks(2);
}

TEST_P(Calm, pickerPaintsAsWhole) {
  HeadlessApp app(GetParam(), true);
  Loop loop(*app);
  loop.ticks(2);
  loop.hover(450, 350);
  for (double wheel : {-1.0, -1.0, -0.5, -3.0, -40.0, 1.0, 2.5, 40.0}) {
    app->win.wheel = wheel;
    loop.tick();
  }
  loop.hover(300, 180);
  loop.tick();
  app->win.text = "ha";
  loop.tick();
  app->win.keys = {{platform::KeyCode::backspace}};
  loop.tick();
  app->win.keys = {{platform::KeyCode::tab}, {platform::KeyCode::tab}};
  loop.ticks(2);
  loop.hover(100, 125);  // the first tab
  loop.ticks(2);
}

// Below an opaque rectangle the painting of a changed area starts at that
// rectangle; scenes where that is right and where something under it would
// be cut, over frames whose text moves, each compared with a whole frame.
TEST(Canvas, paintingFromAnOpaqueRectangleMatchesAWholeFrame) {
  HeadlessApp app(1.5);
  auto mono12 = app->face(12 * 1.5, mono);
  auto lines = [&](platform::Canvas& c, int frame, double x, double y) {
    for (int i = 0; i < 6; i++)
      c.text(*mono12, "[" + std::to_string(frame * 7 + i) + "/90] Building unit " + std::to_string(frame + i), x,
             y + i * 24.75, dim);
  };
  using Scene = std::function<void(platform::Canvas&, int)>;
  struct Case {
    const char* name;
    Scene draw;
  } cases[] = {
      {"a rounded panel under moving lines",
       [&](auto& c, int f) {
         app->round(c, 36, 256, 828, 250, 8, logPanel);
         lines(c, f, 52 * 1.5, 268 * 1.5);
       }},
      {"a rectangle with fractional edges",
       [&](auto& c, int f) {
         c.fillRect(55.5, 380.25, 900.3, 400.6, panel);
         lines(c, f, 50, 376);  // across its left and top sides
       }},
      {"dots under the rectangle's edge",
       [&](auto& c, int f) {
         // Dots whose edges cairo draws differently when the rectangle's side cuts them.
         for (auto [dx, dy, r] : {std::tuple{2.55, 0.58, 3.3}, {-1.22, 0.87, 3.64}, {-0.31, 0.0, 4.15},
                                  {0.21, 2.32, 4.32}, {-1.35, 1.45, 5.17}})
           c.fillCircle(56 + dx, 390 + dy + 30 * r, r, good);
         c.fillRect(56, 380, 900, 400, panel);
         lines(c, f, 57, 382);
       }},
      {"a translucent rectangle",
       [&](auto& c, int f) {
         lines(c, f, 80, 400);
         c.fillRect(70, 390, 700, 200, Color{20, 30, 40, 200});
       }},
      {"a clipped rectangle",
       [&](auto& c, int f) {
         c.fillCircle(300, 450, 40, good);
         c.clip(100, 420, 400, 30);
         c.fillRect(90, 380, 800, 300, panel);
         c.unclip();
         lines(c, f, 120, 410);
       }},
  };
  for (auto& t : cases) {
    auto& canvas = app.dst();
    canvas.invalidate();
    for (int frame = 0; frame < 4; frame++) {
      canvas.beginFrame();
      canvas.fill(bg);
      t.draw(canvas, frame);
      canvas.endFrame();
      platform::Canvas whole(canvas.width(), canvas.height());
      canvas.paintFrame(whole);
      for (int y = 0; y < canvas.height(); y++)
        for (int x = 0; x < canvas.width(); x++)
          if (canvas.pixel(x, y) != whole.pixel(x, y)) {
            ADD_FAILURE() << t.name << ", frame " << frame << ": differs at (" << x << ", " << y << ")";
            y = canvas.height();
            break;
          }
    }
  }
}

TEST(Cover, fewRectanglesHoldEveryChangedBox) {
  struct Case {
    std::vector<Box> boxes;
    size_t most;
  } cases[] = {
      {{}, 0},
      {{{0, 0, 0, 10}}, 0},                                     // empty
      {{{0, 0, 10, 10}, {5, 5, 20, 20}}, 1},                    // overlapping
      {{{0, 0, 10, 10}, {500, 500, 510, 510}}, 2},              // far apart
      {{{0, 0, 100, 10}, {0, 12, 100, 22}}, 1},                 // close by
  };
  for (auto& c : cases) EXPECT_LE(platform::cover(c.boxes).size(), c.most);
  // A stream of lines moves every line's text: each box comes twice, once
  // for each frame, and a far change stays a rectangle of its own.
  std::vector<Box> twice;
  for (int i = 0; i < 18; i++) twice.insert(twice.end(), 2, Box{51, 268 + 16 * i, 471, 287 + 16 * i});
  twice.insert(twice.end(), 2, Box{800, 20, 810, 30});
  EXPECT_EQ(platform::cover(twice), (std::vector<Box>{{51, 268, 471, 559}, {800, 20, 810, 30}}));
  std::vector<Box> many;
  for (int i = 0; i < 200; i++) many.push_back({i * 37 % 900, i * 53 % 580, i * 37 % 900 + 5, i * 53 % 580 + 5});
  for (size_t n : {size_t{10}, size_t{30}, size_t{200}}) {
    std::vector<Box> some(many.begin(), many.begin() + static_cast<std::ptrdiff_t>(n));
    auto out = platform::cover(some);
    EXPECT_LE(out.size(), 8u);
    for (auto& b : some)
      EXPECT_TRUE(std::ranges::any_of(out, [&](const Box& r) { return platform::intersect(r, b) == b; })) << n;
  }
}
}  // namespace
