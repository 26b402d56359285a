// The frame loop: Layout, the click model of Update, the UI queue, the
// wheel, closing (and the question it asks during a build), and the
// headless driver.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/buildinfo.hpp"
#include "embedded.hpp"
#include "support/eventually.hpp"
#include "support/headless.hpp"
#include "support/httpserver.hpp"
#include "term/term.hpp"

namespace {
// Which actions ran, in order.
struct Recorder {
  std::vector<std::string> ran;
  // The returned function keeps a pointer to this Recorder and its own copy of the name, so the
  // Recorder must stay in place for as long as the action can run.
  std::function<void()> action(std::string name) {
    return [this, name] { ran.push_back(name); };
  }
};

TEST(Layout, surfaceHasTheDeviceResolution) {
  HeadlessApp app;
  app->win.scale = 1.5;
  // Layout reads the window's scale, leaves it in kit.k and returns the surface size: 900 × 1.5 =
  // 1350 and 580 × 1.5 = 870.
  platform::Size s = app->Layout(900, 580);
  EXPECT_EQ(app->kit.k, 1.5);
  EXPECT_EQ(s, (platform::Size{1350, 870}));
  app->win.scale = 1.25;
  EXPECT_EQ(app->Layout(901, 581), (platform::Size{1126, 726}));  // truncated toward zero
}

// 1000 / 1.25 = 800 and 640 / 1.25 = 512. The lower rectangle starts at y 518 and is missed,
// though it is listed first; the upper one covers 478 to 532. Taken unscaled, the point would lie
// outside both.
TEST(Click, workedExampleAtScale125) {
  HeadlessApp app(1.25);
  Recorder rec;
  app->kit.nextHits = {{{704, 518, 864, 558}, rec.action("lower")}, {{634, 478, 864, 532}, rec.action("upper")}};
  app.press(1000, 640);  // logical (800, 512)
  EXPECT_EQ(rec.ran, std::vector<std::string>{"upper"});
}

// Left and top edges belong to a rectangle, right and bottom ones do not: x 29 hits and 30 misses,
// so buttons that touch share no pixel. Each row gets a fresh app, so no press carries over.
TEST(Click, edgesAreHalfOpen) {
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {{10, 20, true}, {29, 39, true}, {30, 20, false}, {10, 40, false}, {9, 20, false}, {10, 19, false}};
  for (auto c : cases) {
    HeadlessApp app;
    Recorder rec;
    app->kit.nextHits = {{{10, 20, 30, 40}, rec.action("hit")}};
    app.press(c.x, c.y);
    EXPECT_EQ(rec.ran.size(), c.inside ? 1u : 0u) << c.x << "," << c.y;
  }
}

// Device pixel 3 is logical 1.5, inside 1 to 2. Device pixel 1 is logical 0.5, which must count as
// 0 and not be rounded up to 1: it misses the second row's rectangle and hits the third's.
TEST(Click, scaleTwoMapsDevicePixelsDown) {
  struct Case {
    int device;
    irect r;
    bool inside;
  } cases[] = {{3, {1, 1, 2, 2}, true}, {1, {1, 1, 2, 2}, false}, {1, {0, 0, 1, 1}, true}};
  for (auto c : cases) {
    HeadlessApp app(2);
    Recorder rec;
    app->kit.nextHits = {{c.r, rec.action("hit")}};
    app.press(c.device, c.device);
    EXPECT_EQ(rec.ran.size(), c.inside ? 1u : 0u) << "device " << c.device;
  }
}

// The point lies in both rectangles; the search stops at the first in list order, so overlapping
// buttons cannot both run.
TEST(Click, firstRegisteredRectangleWinsAlone) {
  HeadlessApp app;
  Recorder rec;
  app->kit.nextHits = {{{0, 0, 100, 100}, rec.action("first")}, {{50, 50, 150, 150}, rec.action("second")}};
  app.press(60, 60);
  EXPECT_EQ(rec.ran, std::vector<std::string>{"first"});
}

TEST(Click, heldButtonRunsItsActionOnce) {
  HeadlessApp app;
  Recorder rec;
  // held is how many ticks the button has been down; only the first one counts as a click. The
  // list is filled again each round because a tick empties it, and without that the later rounds
  // would pass for want of a target.
  for (int64_t held = 1; held <= 4; held++) {
    app->kit.nextHits = {{{0, 0, 100, 100}, rec.action("hit")}};
    app.press(10, 10, held);
  }
  EXPECT_EQ(rec.ran.size(), 1u);
}

// The press begins at (500, 500), outside the button, and is over it only on its second tick.
// Where a press starts decides what it runs.
TEST(Click, pressDraggedOntoAButtonRunsNothing) {
  HeadlessApp app;
  Recorder rec;
  app->kit.nextHits = {{{0, 0, 100, 100}, rec.action("hit")}};
  app.press(500, 500, 1);
  app->kit.nextHits = {{{0, 0, 100, 100}, rec.action("hit")}};
  app.press(10, 10, 2);
  EXPECT_TRUE(rec.ran.empty());
}

TEST(Click, usesTheRectanglesOfTheLastDrawnFrame) {
  HeadlessApp app;
  Recorder rec;
  app->kit.nextHits = {{{0, 0, 100, 100}, rec.action("drawn")}};
  // The queued function runs first in the tick, yet the press still meets the drawn frame.
  app->ui([&] {
    app->view.scr = scFail;
    rec.ran.push_back("queued");
  });
  app.press(10, 10);
  EXPECT_EQ(rec.ran, (std::vector<std::string>{"queued", "drawn"}));
  // The tick uses the list up; the next draw has to register its rectangles again.
  EXPECT_TRUE(app->kit.nextHits.empty());
}

// A tick runs just the functions that were waiting when it began. 1 queues 3 while 2 is already
// waiting, so 3 is left for the second Update, and a function that queues itself again cannot keep
// one tick busy for good.
TEST(Queue, functionsQueuedDuringATickRunAtTheNext) {
  HeadlessApp app;
  std::vector<int> ran;
  app->ui([&] {
    ran.push_back(1);
    app->ui([&] { ran.push_back(3); });
  });
  app->ui([&] { ran.push_back(2); });
  app->Update();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  app->Update();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// Four threads queue 200 functions each. Their calls may interleave in any way, so only the order
// within a thread is checked. The joins put all 800 in the queue before the single Update, which
// runs them on this thread, so ran needs no lock.
TEST(Queue, keepsEachThreadsOrder) {
  HeadlessApp app;
  constexpr int perThread = 200;
  std::vector<std::pair<int, int>> ran;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < perThread; i++) app->ui([&ran, t, i] { ran.emplace_back(t, i); });
    });
  for (auto& th : threads) th.join();
  app->Update();
  ASSERT_EQ(ran.size(), 4u * perThread);
  int next[4] = {};
  // next[t] is the number due from thread t; a lost, doubled or swapped call breaks the match.
  for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++);
}

// A wheel value of 2 takes the picker's scroll from 100 to 24, that is 76 back toward the top. On
// the other screens the same value leaves the position as it was.
TEST(Wheel, movesOnlyThePickersList) {
  struct Case {
    screen scr;
    double scroll;
  } cases[] = {{scStart, 100}, {scWork, 100}, {scDone, 100}, {scFail, 100}, {scChoose, 100}, {scPick, 24}};
  for (auto c : cases) {
    HeadlessApp app;
    app->view.scr = c.scr;
    app->picker.scroll = 100;
    app->win.wheel = 2;
    app->Update();
    EXPECT_EQ(app->picker.scroll, c.scroll) << "screen " << c.scr;
  }
}

// The single-game window is named as the window opens, not only once the
// loop starts; the picker and a project picked in it have titles of their own.
TEST(Title, eachModeNamesTheWindowItsWay) {
  std::string version(buildinfo::version), title = loadManifest(embedded::manifest())->Title;
  manifest untitled, quest;
  quest.Title = "The Quest";
  struct Case {
    const char* name;
    bool allGames;
    const manifest* loaded;  // null: as newApp left it
    std::string want;
  } cases[] = {
      {"single game", false, nullptr, title + " \u2014 trelkin installer " + version},
      {"single game, no title", false, &untitled, " \u2014 trelkin installer " + version},
      {"picker", true, nullptr, "Trelkin launcher " + version},
      {"picked project", true, &quest, "The Quest \u2014 trelkin launcher " + version},
  };
  // The mode picks the word "installer" or "launcher", and the loaded title what stands before the
  // dash. An empty title leaves the separator in place, and the picker with no project has a title
  // without one.
  for (const auto& c : cases) {
    HeadlessApp app(1, c.allGames);
    if (c.loaded) app->load(*c.loaded);
    EXPECT_EQ(app->win.title, c.want) << c.name;
  }
}

// Launchers of an earlier build open the done screen, even without a game
// copy; without them the start screen shows. The manifest's accent colours both.
TEST(Load, firstScreenAndAccentFollowTheProject) {
  HeadlessApp app;
  TempDir root;
  manifest m;
  m.Repo = "someone/example-quest";
  m.Accent = "#123456";
  app->load(m);
  app->project.st.Root = root.str();
  // Saves the Root under this project, so that the loads in the loop find the temporary folder
  // again. The launcher then lies in the subfolder named after the repository's last part,
  // example-quest.
  app->project.save();
  root.write("example-quest/start.sh", "x");
  struct Case {
    const char* name;
    std::string play;
    screen want;
  } cases[] = {{"launchers found", "*.sh", scDone}, {"none", "", scStart}};
  for (const auto& c : cases) {
    // "*.sh" matches the start.sh written above; the empty pattern matches no launcher, although
    // the file is still there.
    m.Play = c.play;
    app->load(m);
    EXPECT_EQ(app->view.scr, c.want) << c.name;
    EXPECT_EQ(app->view.accent, rgb(0x123456)) << c.name;
  }
}

// hover is set here as a draw would leave it, and the next Update passes it to the window. Both
// directions are checked so that the hand does not stay after the pointer leaves a button.
TEST(Cursor, followsTheLastDrawsHover) {
  HeadlessApp app;
  app->kit.hover = true;
  app->Update();
  EXPECT_TRUE(app->win.hand);
  app->kit.hover = false;
  app->Update();
  EXPECT_FALSE(app->win.hand);
}

// A setup with no process behind it: its output is at its end, its exit code is 0, and a kill is
// only counted.
class FakeProc : public term::Proc {
 public:
  // Atomic because a kill can come from a task other than the test's thread.
  std::atomic<int> kills = 0;
  Result<size_t> Read(std::span<char>) override { return 0; }
  Result<size_t> Write(std::string_view b) override { return b.size(); }
  int64_t Pid() const override { return 1; }
  int64_t Wait() override { return 0; }
  void Kill() override { kills++; }
};

// A run as the build task leaves it: the setup in proc once it has started.
void setRun(App& app, std::shared_ptr<term::Proc> proc, bool running, bool cancelled) {
  // One lock covers all three fields, so no other thread sees a half-set run. It is released on
  // return, before the test calls Update.
  auto live = app.live.lock();
  live->proc = std::move(proc);
  live->running = running;
  live->cancelled = cancelled;
}

// An ending skips the queue: what waits there is dropped, not run. The test keeps its own share of
// proc, so the count can be read after the loop has stopped.
TEST(Closing, killsTheSetupAndEndsTheLoopWithoutDrainingTheQueue) {
  HeadlessApp app;
  auto proc = std::make_shared<FakeProc>();
  setRun(*app, proc, true, false);
  bool queuedRan = false;
  app->ui([&] { queuedRan = true; });
  app->win.ending = true;
  EXPECT_EQ(app->Update(), platform::Tick::stop);
  EXPECT_EQ(proc->kills, 1);
  EXPECT_FALSE(queuedRan);
}

// The close button asks first while a build runs (the question and its
// answers are drawn and pressed in keys_test); a termination signal never asks.
TEST(Closing, asksOnlyWhileABuildRuns) {
  struct Case {
    std::string name;
    bool running, cancelled, ending, asked;
    platform::Tick tick;
    int kills;
  } cases[] = {
      {"closed with no build", false, false, false, false, platform::Tick::stop, 0},
      {"closed during a build", true, false, false, false, platform::Tick::go, 0},
      {"closed while a cancelled build stops", true, true, false, false, platform::Tick::stop, 1},
      {"ended by the system during a build", true, false, true, false, platform::Tick::stop, 1},
      {"closed again while asking", true, false, false, true, platform::Tick::go, 0},
  };
  // Of the two flags, closing may ask and ending may not. A cancelled build is already stopping,
  // so closing then asks nothing and kills the setup at once. A second close while the question is
  // up neither answers it nor kills anything.
  for (const auto& c : cases) {
    HeadlessApp app;
    auto proc = std::make_shared<FakeProc>();
    setRun(*app, c.running ? proc : nullptr, c.running, c.cancelled);
    app->view.asking = c.asked;
    (c.ending ? app->win.ending : app->win.closing) = true;
    EXPECT_EQ(app->Update(), c.tick) << c.name;
    // The loop goes on in just those rows where the question is up.
    EXPECT_EQ(app->view.asking, c.tick == platform::Tick::go) << c.name;
    EXPECT_EQ(proc->kills, c.kills) << c.name;
  }
}

TEST(Closing, stopAndQuitKillsTheSetup) {
  HeadlessApp app;
  auto proc = std::make_shared<FakeProc>();
  setRun(*app, proc, true, false);
  app->win.closing = true;
  ASSERT_EQ(app->Update(), platform::Tick::go);
  app.click(300, 320);  // "Stop and quit"
  // The answer only notes the wish to quit; the kill and the stop come with the next Update.
  EXPECT_EQ(proc->kills, 0);
  EXPECT_EQ(app->Update(), platform::Tick::stop);
  EXPECT_EQ(proc->kills, 1);
}

TEST(Closing, quittingEndsTheLoopAndWithoutASetupKillsNothing) {
  HeadlessApp app;
  EXPECT_EQ(app->Update(), platform::Tick::go);
  app->view.quitting = true;
  EXPECT_EQ(app->Update(), platform::Tick::stop);
  // The tick that ends the loop is counted as well.
  EXPECT_EQ(app->kit.frame, 2);
}

TEST(Headless, drawsOnceAfterEachUpdateAndLaysOutOnScaleChange) {
  std::string calls;
  int ticks = 0;
  platform::Window win;
  auto update = [&] {
    calls += 'u';
    return ++ticks == 4 ? platform::Tick::stop : platform::Tick::go;
  };
  // A width of 1800 is LW at scale 2, so a capital D shows that the surface had its new size
  // before that draw.
  auto draw = [&](platform::Canvas& dst) { calls += dst.width() == 1800 ? 'D' : 'd'; };
  auto layout = [&](int w, int h) {
    calls += 'l';
    return platform::Size{static_cast<int>(w * win.scale), static_cast<int>(h * win.scale)};
  };
  auto scaleTwoFromTheThirdTick = [&](platform::Window& w) { w.scale = ticks >= 2 ? 2 : 1; };
  ASSERT_TRUE(platform::runHeadless({.size = {LW, LH}}, win, {update, draw, layout}, scaleTwoFromTheThirdTick));
  // The scale hook runs before each update. Layout comes first, then two rounds of update and
  // draw; the hook then sees two ticks done and sets scale 2, which brings another layout before
  // the third update. The fourth update returns stop, so no draw follows it.
  EXPECT_EQ(calls, "ludud"
                   "luDu");
}
// The update check: the newest release's tag and page reach the header's
// notice through the UI queue, and only a released single-game window asks.
class UpdateCheck : public LocalGitHub {
 protected:
  UpdateCheck() {
    server.serve("/repos/o/r/releases", R"([{"tag_name":"v0.2.0","html_url":"https://example.com/v0.2.0"}])");
  }
};

TEST_F(UpdateCheck, fillsTheNoticeOnTheUIThread) {
  HeadlessApp app;
  app->project.m.Repo = "o/r";
  ASSERT_TRUE(app->startUpdateCheck("v0.1.0"));
  // The check's answer comes through the UI queue, so the wait has to call Update itself; without
  // it the tag would stay empty.
  ASSERT_TRUE(eventually([&] {
    app->Update();
    return !app->newTag.empty();
  }, std::chrono::seconds(10)));
  EXPECT_EQ(app->newTag, "v0.2.0");
  EXPECT_EQ(app->newURL, "https://example.com/v0.2.0");
}

// Each row has one reason not to ask. The repository is set in all of them, so its absence cannot
// be what holds the check back.
TEST_F(UpdateCheck, runsOnlyForAReleasedSingleGameWindow) {
  struct {
    const char* what;
    std::string version, shots;
    bool allGames;
  } cases[] = {
      {"a development version", "dev", "", false},
      {"no version", "", "", false},
      {"screenshot mode", "v0.1.0", "/tmp/shots", false},
      {"all-games mode", "v0.1.0", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessApp app(1, c.allGames);
    app->project.m.Repo = "o/r";
    app->screenshots.shots = c.shots;
    EXPECT_FALSE(app->startUpdateCheck(c.version));
  }
  // Looks at the server after all the rows: a refused check must not have sent a request either.
  EXPECT_TRUE(server.requested().empty());
}
}  // namespace
