// The all-games catalog and its picker: decoding, the tab order, the built
// marks, the list's scrolling and clipping, picks answered by a local
// server standing in for GitHub, the filter and the keys, and the real
// window picking a game from the keyboard alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "base/buildinfo.hpp"
#include "base/fatal.hpp"
#include "embedded.hpp"
#include "support/archives.hpp"
#include "support/eventually.hpp"
#include "support/headless.hpp"
#include "support/httpserver.hpp"
#include "support/xprop.hpp"
#include "support/xwindow.hpp"
#include "base/sys.hpp"
#include "ui/kit.hpp"

using namespace std::chrono_literals;

namespace {
// Keys match whatever their case (Repo, TITLE), an unknown key such as stars is passed over, and a
// missing title becomes an empty string instead of failing the row.
TEST(Catalog, decodesRowsLeniently) {
  auto rows = loadCatalog(R"([{"Repo":"o/a","TITLE":"A","platform":"PC","stars":5}, {"repo":"o/b"}])");
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].Repo, "o/a");
  EXPECT_EQ((*rows)[0].Title, "A");
  EXPECT_EQ((*rows)[0].Platform, "PC");
  EXPECT_EQ((*rows)[1].Repo, "o/b");
  EXPECT_EQ((*rows)[1].Title, "");
}

TEST(Catalog, refusesWhatIsNotAnArrayOfRows) {
  struct {
    std::string json, error;
  } cases[] = {
      {R"({"repo":"o/a"})", "catalog: expected an array of objects, got object"},
      {R"(["o/a"])", "catalog: expected an array of objects, got string"},
      {R"([{"repo":"o/a","title":7}])", "title: expected"},
      {R"([{"repo":"o/a"})", "parse error"},
  };
  // Each expected text is searched for inside the message, so the wording around it, such as a
  // parser's position, is free to change.
  for (const auto& c : cases) {
    auto rows = loadCatalog(c.json);
    ASSERT_FALSE(rows) << c.json;
    EXPECT_NE(rows.error().message.find(c.error), std::string::npos) << rows.error().message;
  }
}

// Every row's name (the repository's last element) keys a state file and a
// build folder, so two rows must never share one, and every repository must
// be one the pick could load.
TEST(Catalog, embeddedRowsHaveUniqueNamesAndValidRepositories) {
  auto rows = loadCatalog(embedded::catalog());
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_FALSE(rows->empty());
  std::set<std::string> names;
  for (const auto& e : *rows) {
    EXPECT_TRUE(checkRepo(e.Repo)) << e.Repo;
    EXPECT_FALSE(e.Title.empty()) << e.Repo;
    EXPECT_FALSE(e.Platform.empty()) << e.Repo;
    // The name comes from manifest::name() instead of being cut out here, so the check follows the
    // program's own rule. insert() reports false for a name that is already in the set.
    manifest project;
    project.Repo = e.Repo;
    EXPECT_TRUE(names.insert(project.name()).second) << "shared name: " << e.Repo;
  }
}

TEST(Platforms, mostRowsFirstAndTiesInOrderOfFirstAppearance) {
  std::vector<entry> games;
  for (auto [label, n] : {std::pair{"first", 5}, {"second", 2}, {"third", 5}})
    for (int i = 0; i < n; i++) games.push_back({"o/" + std::string(label) + std::to_string(i), "t", label});
  // After the turn by 3 the order is two rows of first, both of second, all five of third, then
  // the other three of first. The rows of one label no longer stand together, so counting unbroken
  // runs would give a wrong order.
  std::rotate(games.begin(), games.begin() + 3, games.end());  // interleave: first appearances stay in order
  EXPECT_EQ(platforms(games), (std::vector<std::string>{"first", "third", "second"}));
  EXPECT_TRUE(platforms({}).empty());
}

// Only the repository's last element picks the state file: someone-else/done/ finds done.json in
// spite of its other owner and closing slash. A file that does not parse, or whose built is not a
// string, counts as not built and raises no error.
TEST(Built, needsAStateFileThatRecordsABuild) {
  TempDir config;
  // The lookups below go through XDG_CONFIG_HOME, so it must point at the temporary folder before
  // built() is called. Declared after config, env is also destroyed before the folder is.
  ScopedEnv env("XDG_CONFIG_HOME", config.str().c_str());
  config.write("trelkin-launcher/done.json", R"({"root":"/x","built":"v1.0"})");
  config.write("trelkin-launcher/never.json", R"({"root":"/x","built":""})");
  config.write("trelkin-launcher/broken.json", R"({"built":"v1.0")");
  config.write("trelkin-launcher/typed.json", R"({"built":5})");
  struct {
    std::string repo;
    bool built;
  } cases[] = {{"o/done", true},    {"someone-else/done/", true}, {"o/never", false},
               {"o/broken", false}, {"o/typed", false},           {"o/missing", false}};
  for (const auto& c : cases) EXPECT_EQ(built(c.repo), c.built) << c.repo;
}

// Rows for a test catalog: count rows of one platform.
std::vector<entry> rowsOf(int count, const std::string& platform = "PC") {
  // Row i of platform PC is o/PCi with the title "PC game i". Tests further down rely on both
  // forms, for the state file PC6 and for the message about "PC game 0".
  std::vector<entry> rows;
  for (int i = 0; i < count; i++)
    rows.push_back({"o/" + platform + std::to_string(i), platform + " game " + std::to_string(i), platform});
  return rows;
}

// Looks through the hit areas gathered by the last draw. All four sides must agree, so a row cut
// by the edge of the list is found only under its cut rectangle.
bool registered(App& app, irect r) {
  return std::ranges::any_of(app.kit.nextHits, [r](const hit& h) {
    return h.r.minX == r.minX && h.r.minY == r.minY && h.r.maxX == r.maxX && h.r.maxY == r.maxY;
  });
}

// The hits of the list area (below the tabs).
size_t rowHits(App& app) {
  // A row scrolled partly out at the top still counts, because its area is cut to begin at 158.
  // With a filter set the rows begin lower, at 196, and the filter line above them adds no hit of
  // its own.
  return std::ranges::count_if(app.kit.nextHits, [](const hit& h) { return h.r.minY >= 158; });
}

class Picker : public ::testing::Test {
 protected:
  HeadlessApp app{1, true};
  // toPicker() works out the built marks, one for each game, so it has to follow each change of
  // the games. A test that wants other marks sets them after this call.
  void useRows(std::vector<entry> rows) {
    app->picker.games = std::move(rows);
    app->toPicker();
  }
};

TEST_F(Picker, tabsFilterTheRowsAndScrollToTheTop) {
  useRows(rowsOf(4, "PC"));
  for (auto& e : rowsOf(2, "Amiga")) app->picker.games->push_back(e);
  // The Amiga rows were added after useRows() had made its marks, so the picker is entered again
  // to bring the two back in step.
  app->toPicker();
  app->picker.scroll = 30;
  app.draw();
  // Three tabs (All games, PC, Amiga) come before the six rows. PC has more rows than Amiga, which
  // puts Amiga at place 2.
  ASSERT_EQ(app->kit.nextHits.size(), 3u + 6u);
  EXPECT_EQ(app.dst().pixel(40, 126), app->view.accent) << "the All games tab is selected";
  irect amiga = app->kit.nextHits[2].r;
  app.press(amiga.minX + 5, amiga.minY + 5);
  EXPECT_EQ(app->picker.plat, "Amiga");
  EXPECT_EQ(app->picker.scroll, 0);
  // The press left the pointer on the tab, where a hover could change the pixels compared below.
  app->win.x = app->win.y = 0;  // no hover
  app.draw();
  EXPECT_EQ(rowHits(*app), 2u);
  EXPECT_EQ(app.dst().pixel(amiga.minX + 3, 126), app->view.accent);
  EXPECT_NE(app.dst().pixel(40, 126), app->view.accent);
}

TEST_F(Picker, embeddedCatalogsTabsFitInOneRow) {
  app.draw();
  // One more than the platforms, for the All games tab. Tabs register their hits before the rows
  // do, so the last tab is at tabs - 1. Its limit of 864 is the right side of the third column: 36
  // + 2 * 280 + 268.
  size_t tabs = platforms(*app->picker.games).size() + 1;
  ASSERT_GT(app->kit.nextHits.size(), tabs);
  EXPECT_LE(app->kit.nextHits[tabs - 1].r.maxX, 864);
}

// The scroll bar's extent in column 874, or {-1, -1} when there is none.
std::pair<int, int> barExtent(HeadlessApp& app) {
  // The scan runs from 150 to 547, a little past the list area (158 to 540) at both ends, so a bar
  // that leaves the area is noticed. Only pixels of the full edge colour count; blended ones at
  // the bar's ends do not.
  int top = -1, bottom = -1;
  for (int y = 150; y < 548; y++)
    if (app.dst().pixel(874, y) == edge) {
      if (top < 0) top = y;
      bottom = y;
    }
  return {top, bottom};
}

// Forty rows make 14 lines of 38 less the last gap of 6, so 526. The area shows 382, which leaves
// 144 to scroll and gives a bar of 382 * 382 / 526 = 277.4. At scroll 72 the bar starts at 158 +
// 72 * 382 / 526, about 210.
TEST_F(Picker, scrollIsClampedAndTheBarShowsWhereTheListIs) {
  struct {
    int rows;
    double scroll, clamped;
    int barTop, barBottom;  // rows of full bar pixels; -1 when there is no bar
  } cases[] = {
      {7, 50, 0, -1, -1},           // 3 lines, 108 high: fits
      {40, 0, 0, 158, 434},         // 526 high, over 144: the bar is 277.4 high
      {40, -30, 0, 158, 434},
      {40, 1e6, 144, 263, 539},     // clamped at the end: the bar ends at the list's foot
      {40, 72, 72, 211, 486},       // half way
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, scroll " << c.scroll);
    useRows(rowsOf(c.rows));
    app->picker.scroll = c.scroll;
    app.draw();
    EXPECT_EQ(app->picker.scroll, c.clamped);
    auto [top, bottom] = barExtent(app);
    // Two pixels of leeway cover the rounding of the bar's fractional ends.
    EXPECT_NEAR(top, c.barTop, 2);
    EXPECT_NEAR(bottom, c.barBottom, 2);
  }
}

TEST_F(Picker, wheelFarPastTheEndShowsTheListsEnd) {
  size_t count = app->picker.games->size();
  app->win.wheel = -1000;
  app->Update();
  // The turn is taken back once it has been applied, so that no later update scrolls by it again.
  app->win.wheel = 0;
  app.draw();
  // Lines are counted by rounding up, (count + 2) / 3. The 6 is the gap that does not follow the
  // last line, and 382 is the height of the list area.
  double over = 38.0 * static_cast<double>((count + 2) / 3) - 6 - 382;
  EXPECT_EQ(app->picker.scroll, over);
  int lastY = static_cast<int>(158 + 38 * static_cast<double>((count - 1) / 3) - over);
  int lastX = 36 + 280 * static_cast<int>((count - 1) % 3);
  EXPECT_TRUE(registered(*app, {lastX, lastY, lastX + 268, lastY + 32}));
  EXPECT_EQ(lastY + 32, 540);
}

TEST_F(Picker, rowsAreCutToTheListArea) {
  useRows(rowsOf(40));
  app->picker.scroll = 19;  // the first line spans y 139 to 171, the last visible one 519 to 551
  app.draw();
  // The uncut first line would be 139 to 171 and the last 519 to 551; both hit areas stop where
  // the list area does. The line after that would begin at 557, below the foot, so it registers
  // nothing.
  EXPECT_TRUE(registered(*app, {36, 158, 304, 171}));
  EXPECT_TRUE(registered(*app, {36, 519, 304, 540}));
  EXPECT_EQ(rowHits(*app), 33u);  // 11 lines of three, none wholly outside
  // The samples at 150 and 542 lie inside the uncut rows but outside the list area, so background
  // there shows that the drawing is cut as well as the hits. Those at 160 and 538 show that the
  // same rows are drawn up to the edge.
  auto& dst = app.dst();
  EXPECT_EQ(dst.pixel(100, 150), bg);
  EXPECT_EQ(dst.pixel(100, 160), edge);
  EXPECT_EQ(dst.pixel(100, 538), edge);
  EXPECT_EQ(dst.pixel(100, 542), bg);
  EXPECT_TRUE(app->kit.clip.empty()) << "the clip is lifted after the list";
}

TEST_F(Picker, builtRowsCarryAMark) {
  useRows(rowsOf(5));
  // Set by hand after useRows(), since toPicker() would replace these marks with what the state
  // files say. One mark is needed for each of the five rows.
  app->picker.isBuilt = {false, true, false, false, true};
  app.draw();
  for (int n = 0; n < 5; n++)
    EXPECT_EQ(app.dst().pixel(36 + 280 * (n % 3) + 14, 158 + 38 * (n / 3) + 16), app->picker.isBuilt[n] ? good : edge)
        << "row " << n;
}

TEST_F(Picker, allGamesKeepsFilterAndScrollAndRefreshesTheMarks) {
  useRows(rowsOf(60));
  app->picker.plat = "PC";
  app->picker.scroll = 76;
  // From here the app is put in the state of a finished project, with a message, an accent and
  // titles of its own, so that each of them can be seen to be reset.
  app->view.scr = scDone;
  app->view.msg = "Could not start it: gone";
  app->view.accent = rgb(0x123456);
  app->project.m.Title = "Some game";
  app->win.title = "Some game";
  // PC6 sits at place 6: line 2, which the scroll of 76 brings to the top.
  std::string file = stPathIn(sys::configDir(), "PC6");
  std::filesystem::create_directories(fsPath(file).parent_path());
  // Written after useRows() made its marks, so the picker still holds PC6 as not built. Only a
  // fresh look on the way back to the list can turn the mark on.
  ASSERT_TRUE(sys::writeFileAtomic(file, R"({"built":"v3"})"));
  app.draw();
  app.press(800, 65);
  EXPECT_EQ(app->view.scr, scPick);
  EXPECT_EQ(app->picker.plat, "PC");
  // Sixty rows make 20 lines, which leaves 372 to scroll, so 76 is in range and a changed value
  // could not come from the clamp.
  EXPECT_EQ(app->picker.scroll, 76);
  EXPECT_TRUE(app->view.msg.empty());
  EXPECT_EQ(app->view.accent, defaultAccent);
  EXPECT_EQ(app->project.m.Title, "");
  EXPECT_EQ(app->win.title, "Trelkin launcher " + std::string(buildinfo::version));
  EXPECT_EQ(app->picker.isBuilt[6], true);
  app.draw();
  EXPECT_EQ(app->picker.scroll, 76);
  EXPECT_EQ(app.dst().pixel(36 + 14, 158 + 16), good);
}

// A pick's answers come from the local server; each test waits for every
// pick it started, so no task outlives the App.
class Pick : public LocalGitHub {
 protected:
  // The server belongs to the base class, and a base is destroyed after the members of the derived
  // class. The app is therefore gone before the server its requests go to.
  HeadlessApp app{1, true};
  const entry quest{"o/quest", "Quest", "PC"};

  // Serves both answers a pick asks for: the list of releases, with one that is not a draft, and
  // then the manifest found under that release's tag. Both must be in place before pick() is
  // called.
  void answer(const std::string& repo, const std::string& tag, const std::string& manifest) {
    server.serve("/repos/" + repo + "/releases", R"([{"tag_name":")" + tag + R"(","draft":false}])");
    server.serve("/" + repo + "/" + tag + "/launcher/launcher.json", manifest);
  }
  // Runs the next update once an answer is queued; false after 10 seconds without one.
  bool applyAnswer() {
    for (int i = 0; i < 2000; i++) {
      {
        // The lock is held just for this look at the queue. It is let go before the sleep, because
        // the task that brings the answer needs it to queue one.
        auto live = app->live.lock();
        if (!live->later.empty()) break;
      }
      std::this_thread::sleep_for(5ms);
    }
    {
      // The loop above ends the same way on an answer and on running out of time, so the queue is
      // looked at once more to tell the two apart.
      auto live = app->live.lock();
      if (live->later.empty()) return false;
    }
    app->Update();
    return true;
  }
};

TEST_F(Pick, loadsTheReleasesManifestAndBuildsItsTag) {
  // The manifest's repository may end in a slash: both forms must lead to the same state file,
  // quest.json. The second round needs toPicker() because the first one ends on the start screen.
  for (std::string repo : {"o/quest", "o/quest/"}) {
    SCOPED_TRACE(repo);
    answer("o/quest", "v2.0", R"({"title":"The Quest","repo":")" + repo + R"(","accent":"#00ff00"})");
    app->toPicker();
    app->pick(quest);
    EXPECT_EQ(app->view.msg, "Getting Quest\u2026");
    ASSERT_TRUE(applyAnswer());
    EXPECT_EQ(app->view.scr, scStart);
    EXPECT_EQ(app->view.msg, "");
    // The title now comes from the manifest; "Quest" from the catalog row served only for the
    // message while waiting.
    EXPECT_EQ(app->project.m.Title, "The Quest");
    EXPECT_EQ(app->view.accent, rgb(0x00ff00));
    EXPECT_TRUE(app->project.stPath.ends_with("quest.json")) << app->project.stPath;
    EXPECT_EQ(app->win.title, "The Quest \u2014 trelkin launcher " + std::string(buildinfo::version));
    EXPECT_EQ(app->picker.revision(), "v2.0");
  }
}

TEST_F(Pick, failuresLeaveThePickerWithTheReason) {
  // The message for a refused request quotes the whole address, query included, so a change of
  // per_page has to be made here as well.
  const std::string list = server.base() + "/repos/o/quest/releases?per_page=5";
  auto manifestWith = [](const std::string& repo) { return R"({"title":"Q","repo":")" + repo + R"("})"; };
  struct {
    const char* what;
    // An empty list makes the handler below answer 403, and the manifest is then not reached. In
    // the backslash case four backslashes in the source are two in the JSON, which decode to the
    // single one in the message.
    std::string list;  // empty: 403
    std::string manifest;
    std::string msg;
  } cases[] = {
      {"only drafts", R"([{"tag_name":"v2","draft":true},{"tag_name":"v1","draft":true}])", "",
       "Couldn't get Quest: o/quest has no release yet"},
      {"forbidden", "", "", "Couldn't get Quest: " + list + ": 403 Forbidden"},
      {"a path for a repo", R"([{"tag_name":"v1"}])", manifestWith("o/../../x"),
       "Couldn't get Quest: launcher.json: repository \"o/../../x\" is not of the form owner/name"},
      {"a parent folder as name", R"([{"tag_name":"v1"}])", manifestWith("o/.."),
       "Couldn't get Quest: launcher.json: repository \"o/..\" has an invalid name"},
      {"a backslash", R"([{"tag_name":"v1"}])", manifestWith("o/..\\\\x"),
       "Couldn't get Quest: launcher.json: repository \"o/..\\x\" has an invalid name"},
      {"no name", R"([{"tag_name":"v1"}])", manifestWith("o//"),
       "Couldn't get Quest: launcher.json: repository \"o//\" has an invalid name"},
      {"no repo", R"([{"tag_name":"v1"}])", R"({"title":"Q"})",
       "Couldn't get Quest: launcher.json: repository \"\" is not of the form owner/name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case replaces the handler of the one before. It may hold c by reference because
    // applyAnswer() waits for the pick before the loop moves on.
    server.on("/repos/o/quest/releases", [&c](const httplib::Request&, httplib::Response& res) {
      if (c.list.empty()) res.status = 403;
      res.set_content(c.list, "application/json");
    });
    server.serve("/o/quest/v1/launcher/launcher.json", c.manifest);
    app->pick(quest);
    ASSERT_TRUE(applyAnswer());
    EXPECT_EQ(app->view.msg, c.msg);
    EXPECT_EQ(app->view.scr, scPick);
    // A manifest that was fetched but then refused must leave no trace: the project stays empty,
    // the revision stays at commit and the window keeps the launcher's own title.
    EXPECT_EQ(app->project.m.Title, "");
    EXPECT_EQ(app->picker.revision(), commit);
    EXPECT_EQ(app->win.title, "Trelkin launcher " + std::string(buildinfo::version));
  }
}

// A plain 403 is reported with its address and status, as in the test above. One that says the
// request limit is spent gives the time to try again instead, and a failed connection gets its own
// advice.
TEST_F(Pick, aSpentLimitOrNoConnectionIsSaidInAPlayersWords) {
  // Half an hour ahead. The message shows only hours and minutes, which are the five characters
  // from place 11 of an RFC 3339 time: "17:30" in 2001-02-03T17:30:00Z.
  const std::time_t reset = std::time(nullptr) + 1800;
  struct {
    const char* what;
    std::string host;  // empty: the stand-in
    std::string msg;
  } cases[] = {
      {"the limit spent", "",
       "Couldn't get Quest: GitHub's request limit for this network is used up until " +
           rfc3339(reset).substr(11, 5) + ". Try again then."},
      {"offline", HttpServer().base(),
       "Couldn't get Quest: No connection to GitHub. Check that this computer is online, then try again."},
  };
  // Only the first case reaches this handler. The second one's address came from a temporary
  // HttpServer that was destroyed once the table had been built, so nothing answers there.
  server.on("/repos/o/quest/releases", faults::limited(403, faults::limit::primary, reset));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv api("TRELKIN_API_HOST", (c.host.empty() ? server.base() : c.host).c_str());
    app->pick(quest);
    ASSERT_TRUE(applyAnswer());
    EXPECT_EQ(app->view.msg, c.msg);
    EXPECT_EQ(app->view.scr, scPick);
  }
}

TEST_F(Pick, laterBuildsFetchAndRecordTheReleaseTag) {
  TempDir work;
  std::string game = work.write("game/QUEST.EXE", "exe").parent_path().string();
  work.write("src/setup.sh", "mkdir -p out && printf '#!/bin/sh\\n' > out/quest.sh\n");
  serveProject(server, "o/quest", "v2.0", work.path() / "src");
  answer("o/quest", "v2.0",
         R"({"title":"The Quest","repo":"o/quest","game":{"files":["QUEST.EXE"]},)"
         R"("setup":{"default":["sh","./setup.sh"]},"play":"out/*"})");
  // The picked game is second in the list, so the marks checked at the end also show that they
  // follow the order of the games.
  app->picker.games = std::vector<entry>{{"o/other", "Other", "PC"}, quest};
  app->toPicker();
  app->pick(quest);
  ASSERT_TRUE(applyAnswer());
  // Filled in only after the answer has been applied, since that is what loads the picked project
  // whose state these belong to.
  app->project.st.Root = (work.path() / "trelkin").string();
  app->project.st.Game = game;
  app->build();
  // The build runs apart from this thread and its results come in through Update(), so the wait
  // has to keep calling it. The loop gives up after 4000 * 5 ms, 20 seconds, and the check of the
  // screen then fails.
  for (int i = 0; i < 4000 && app->view.scr == scWork; i++) {
    std::this_thread::sleep_for(5ms);
    app->Update();
  }
  EXPECT_EQ(app->view.scr, scDone);
  EXPECT_EQ(app->project.st.Built, "v2.0");
  auto asked = server.requested();
  // The recorded tag alone would not show what was fetched; the requests must include the archive
  // of that same tag.
  EXPECT_NE(std::ranges::find(asked, archivePath("o/quest", "v2.0")), asked.end());
  app->toPicker();
  EXPECT_EQ(app->picker.isBuilt, (std::vector<bool>{false, true}));
}

// Holds a request until it is opened; opening twice is harmless.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock lock(mu);
    // The wait ends after 10 seconds even if the gate stays shut, so a test that fails early
    // cannot hold the server's thread for good. The condition is also checked on entry, so a gate
    // opened beforehand lets the request straight through.
    cv.wait_for(lock, 10s, [this] { return open; });
  }
  void release() {
    {
      // open changes under the mutex, so a waiter cannot check it, miss the change and then sleep
      // through the notification.
      std::lock_guard lock(mu);
      open = true;
    }
    cv.notify_all();
  }
};

TEST_F(Pick, onlyTheLatestPickIsAppliedWhicheverAnswersFirst) {
  for (bool olderFirst : {true, false}) {
    SCOPED_TRACE(olderFirst ? "older answer first" : "newer answer first");
    std::map<std::string, std::shared_ptr<Gate>> gates;
    for (std::string name : {"a", "b"}) {
      // The handler keeps its own copy of the pointer, so the gate lives on in the server after
      // the map of this round is gone.
      auto gate = gates[name] = std::make_shared<Gate>();
      std::string list = R"([{"tag_name":"v-)" + name + R"("}])";
      server.on("/repos/o/" + name + "/releases", [gate, list](const httplib::Request&, httplib::Response& res) {
        gate->wait();
        res.set_content(list, "application/json");
      });
      server.serve("/o/" + name + "/v-" + name + "/launcher/launcher.json",
                   R"({"title":"Game )" + name + R"(","repo":"o/)" + name + R"("})");
    }
    app->toPicker();
    app->pick({"o/a", "A", "PC"});
    // Both requests are held at their gates now, so two picks are under way at once and the second
    // has taken over the message.
    app->pick({"o/b", "B", "PC"});
    EXPECT_EQ(app->view.msg, "Getting B\u2026");
    gates[olderFirst ? "a" : "b"]->release();
    // applyAnswer() is true for an outdated answer too: it is still queued and run by Update(),
    // but must change nothing. After a's answer the picker therefore goes on waiting for b.
    ASSERT_TRUE(applyAnswer());
    if (olderFirst) {
      EXPECT_EQ(app->view.scr, scPick);
      EXPECT_EQ(app->view.msg, "Getting B\u2026");
    }
    // In the second round this is the older answer, arriving when b's project is already open. The
    // checks below show that it does not replace that project.
    gates[olderFirst ? "b" : "a"]->release();
    ASSERT_TRUE(applyAnswer());
    EXPECT_EQ(app->view.scr, scStart);
    EXPECT_EQ(app->project.m.Title, "Game b");
    EXPECT_EQ(app->picker.revision(), "v-b");
  }
}

TEST_F(Pick, aRowHalfOutsideTheListIsClickableOnlyInsideIt) {
  app->picker.games = rowsOf(40);
  app->toPicker();
  app->picker.scroll = 19;  // the first line spans y 139 to 171
  app.draw();
  // At y 150 the press is within the uncut row (139 to 171) but above the list area, so no pick
  // may start. The one at 165 is in the part that shows, 158 to 171.
  app.press(100, 150);
  EXPECT_EQ(app->picker.picking, 0);
  app.draw();
  app.press(100, 165);
  EXPECT_EQ(app->picker.picking, 1);
  EXPECT_EQ(app->view.msg, "Getting PC game 0\u2026");
  // Nothing is served for this repository, so the pick fails. It is waited for all the same, so
  // that its task is done before the app goes.
  ASSERT_TRUE(applyAnswer());
  EXPECT_TRUE(app->view.msg.starts_with("Couldn't get PC game 0: ")) << app->view.msg;
}

// ---- the filter and the keyboard ----

using platform::Key;
using platform::KeyCode;

// Runs one Update on a fresh frame with this text typed and these keys pressed.
void typeIn(HeadlessApp& app, const std::string& text, const std::vector<Key>& keys = {}) {
  app.draw();
  app->win.text = text;
  app->win.keys = keys;
  app->Update();
  app->win.text.clear();
  app->win.keys.clear();
}


// Whether the last frame shows s drawn at (x, y) at size 15 in the regular
// face over background: the same pixels as s drawn alone there.
bool showsText(HeadlessApp& app, const std::string& s, double x, double y, Color c, Color background) {
  // The second canvas has the same size and the text the same fractional position, so both
  // drawings blend their edges alike and can be compared for equality. An empty s has no width, so
  // it compares nothing and returns true.
  platform::Canvas alone(app.dst().width(), app.dst().height());
  alone.fill(background);
  app->text(alone, s, x, y, 15, regular, c);
  int right = static_cast<int>(x + app->width(s, 15, regular));
  for (int py = static_cast<int>(y); py < static_cast<int>(y + 19); py++)
    for (int px = static_cast<int>(x); px < right; px++)
      if (app.dst().pixel(px, py) != alone.pixel(px, py)) return false;
  return true;
}

TEST(Fold, ignoresCaseAccentsAndCompatibilityForms) {
  struct {
    std::string a, b;
  } same[] = {
      {"Skärvik", "SKARVIK"},
      {"e\u0301", "\u00e9"},                 // decomposed and composed
      {"\uff33\uff4b\uff41\uff52", "skar"},  // full-width letters
      {"\ufb01re", "FIRE"},                  // a ligature
      {"Stra\u00dfe", "STRASSE"},            // sharp s folds to ss
      {"Ærø", "ÆRØ"},                        // letters with no base letter keep their case fold
      {"soft\u00adhyphen", "softhyphen"},    // an invisible format character
  };
  // Both sides are folded and only then compared, so the test does not fix what a folded text
  // looks like, only which texts meet.
  for (const auto& c : same) EXPECT_EQ(folded(c.a), folded(c.b)) << c.a << " / " << c.b;
  EXPECT_NE(folded("Ærø"), folded("aero"));
  // Not even the valid part is folded here: the capital A stays a capital.
  EXPECT_EQ(folded("A\xff"), "A\xff") << "text that is not UTF-8 stays as it is";
}

// A character may be several code points: a letter with its combining accent, the two halves of a
// flag, or a hand with its skin tone all go at once. A stray byte that is not UTF-8 goes alone and
// leaves the letter before it whole.
TEST(Backspace, takesAWholeCharacter) {
  struct {
    std::string before, after;
  } cases[] = {
      {"abc", "ab"},  {"\u00e9", ""},  {"ae\u0301", "a"},     {"\U0001F1F8\U0001F1EA", ""},  // a flag
      {"a\U0001F44D\U0001F3FD", "a"},  {"", ""},              {"\u00e4\xff", "\u00e4"},
  };
  for (const auto& c : cases) EXPECT_EQ(withoutLastCharacter(c.before), c.after) << c.before;
}

class Filter : public ::testing::Test {
 protected:
  HeadlessApp app{1, true};
  std::vector<std::string> shownTitles() {
    std::vector<std::string> titles;
    // shownRows() gives places in the whole catalog, not titles, so each one is looked up in
    // games. The focus, in contrast, counts places in the shown list.
    for (size_t i : shownRows(*app->picker.games, app->picker.plat, app->picker.filter))
      titles.push_back((*app->picker.games)[i].Title);
    return titles;
  }
  // The tabs with at least one match, as "label count" words.
  std::string tabCounts() {
    std::string out;
    // The tab with an empty value is the one for all games. Tabs without a match are still in the
    // list and are left out only of this summary.
    for (const auto& t : tabsOf(*app->picker.games, app->picker.filter))
      if (t.matches > 0) out += (out.empty() ? "" : ", ") + (t.value.empty() ? "All" : t.value) + " " + std::to_string(t.matches);
    return out;
  }
};

// The titles come from the embedded catalog, in its order, so a new game whose name holds one of
// these texts changes the expected results.
TEST_F(Filter, matchesAnywhereInTheNameIgnoringCaseAndAccents) {
  struct {
    std::string typed;
    std::vector<std::string> titles;
    std::string tabs;
  } cases[] = {
      {"sk\u00e4r", {"Sk\u00e4rvik Lighthouse", "Veskar Run"}, "All 2, PC 2"},
      {"SKARV", {"Sk\u00e4rvik Lighthouse"}, "All 1, PC 1"},
      {"ORCHARD", {"Lowmarch Orchard", "Star Orchards of Emmel"}, "All 2, PC 1, N64 1"},
      {"vellmire", {"The Vellmire Tide", "The Unhurried Cartographers of Vellmire Sound"}, "All 2, PC 2"},
      {"\uff50\uff49\uff58\uff45\uff4c", {"Tidepixel", "Pixelvane"}, "All 2, DOS 1, Amiga 1"},
      {"of em", {"Star Orchards of Emmel"}, "All 1, N64 1"},
      {"zzz", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Typing adds to the filter, so what the case before typed has to go first.
    app->picker.setFilter("");
    typeIn(app, c.typed);
    EXPECT_EQ(app->picker.filter, c.typed);
    EXPECT_EQ(shownTitles(), c.titles);
    EXPECT_EQ(tabCounts(), c.tabs);
    EXPECT_EQ(app->picker.gameFocus, 0) << "the first match holds the focus";
    app.draw();
    EXPECT_EQ(rowHits(*app), c.titles.size());
    EXPECT_TRUE(showsText(app, c.typed, 52, 164.625, ink, panel)) << "the filter line shows what was typed";
    std::string count = std::to_string(c.titles.size()) + (c.titles.size() == 1 ? " game matches" : " games match");
    // The count is set from the right: it ends at 848, 16 inside the line's right side at 864,
    // just as the typed text starts 16 inside the left side at 52.
    EXPECT_TRUE(showsText(app, count, 848 - app->width(count, 15, regular), 164.625, dim, panel));
    if (c.titles.empty()) {
      EXPECT_TRUE(showsText(app, "No game matches \"" + c.typed + "\"", 36, 202.625, dim, bg));
    }
  }
}

// Counted labels are wider: the tabs share what room the row has left
// between them as inner space, but never more than without a filter.
TEST_F(Filter, tabsCountTheMatchesAndKeepTheirPlatform) {
  for (std::string typed : {"", "orchard", "a", "zzz"}) {
    SCOPED_TRACE(typed);
    app->picker.setFilter(typed);
    app.draw();
    auto tabs = tabsOf(*app->picker.games, app->picker.filter);
    ASSERT_GE(app->kit.nextHits.size(), tabs.size());
    std::vector<double> paddings;
    for (size_t i = 0; i < tabs.size(); i++) {
      // Rebuilds each tab's label as it is drawn, with the count added only while a filter is set.
      // What the label's width leaves of the tab is its padding.
      std::string label = tabs[i].value.empty() ? "All games" : tabs[i].value;
      if (!typed.empty()) label += " " + std::to_string(tabs[i].matches);
      const irect& r = app->kit.nextHits[i].r;
      paddings.push_back(r.maxX - r.minX - app->width(label, 15, regular));
    }
    auto [least, most] = std::ranges::minmax(paddings);
    // The sides of a tab are whole pixels while text widths are not, so equal paddings may differ
    // by a little here.
    EXPECT_LT(most - least, 2) << "one padding for every tab";
    // Without a filter the padding is the full 28; with one, only the bounds below apply, as it
    // shrinks to fit the counts.
    EXPECT_TRUE(!typed.empty() || std::abs(least - 28) < 1) << least;
    EXPECT_GE(least, 11);
    EXPECT_LE(most, 29);
    EXPECT_LE(app->kit.nextHits[tabs.size() - 1].r.maxX, 864) << "the tabs fit in one row";
  }
  app->picker.setFilter("orchard");
  app.draw();
  // The place of N64 is checked against the unfiltered tabs but used on a filtered frame: tabs
  // keep their places whatever they count.
  irect n64 = app->kit.nextHits[3].r;
  ASSERT_EQ(tabsOf(*app->picker.games, "")[3].value, "N64");
  app.press(n64.minX + 5, n64.minY + 5);
  app->win.held = 0;
  EXPECT_EQ(app->picker.plat, "N64");
  // The platform and the filter hold together: "orchard" also matches a PC game, which the N64 tab
  // leaves out.
  EXPECT_EQ(shownTitles(), std::vector<std::string>{"Star Orchards of Emmel"});
  EXPECT_EQ(app->picker.gameFocus, 0);
}

// The list comes back as it was, however the filter is cleared; a tab
// chosen meanwhile shows its own list from the top instead.
TEST_F(Filter, clearingGivesTheListBackWhereItWas) {
  struct {
    const char* how;
    std::vector<Key> keys;
    bool changeTab;
    double scroll;
  } cases[] = {
      {"Backspace to empty", {{KeyCode::backspace}, {KeyCode::backspace}, {KeyCode::backspace}}, false, 190},
      {"Escape", {{KeyCode::escape}}, false, 190},
      {"Escape after another tab", {{KeyCode::escape}}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    app->picker.plat = "";
    // All cases share one app. 190 is five lines of 38, a place the list cannot come back to by
    // chance.
    app->picker.scroll = 190;
    app.draw();
    auto before = app->kit.nextHits;
    typeIn(app, "l\u00e0n");
    EXPECT_EQ(app->picker.scroll, 0);
    EXPECT_EQ(app->picker.gameFocus, 0);
    if (c.changeTab) app->picker.showPlatform("PC");
    // Going to PC and back ends on the same tab as before, yet the remembered place must be gone:
    // having chosen a tab is what counts, not whether it differs.
    if (c.changeTab) app->picker.showPlatform("");
    app.type(c.keys);
    EXPECT_EQ(app->picker.filter, "");
    EXPECT_EQ(app->picker.scroll, c.scroll);
    // No game had the focus before the typing, so none has it afterwards, although the filter had
    // put it on the first match.
    EXPECT_EQ(app->picker.gameFocus, -1);
    app.draw();
    EXPECT_EQ(app->picker.scroll, c.scroll);
    // After a change of tab the list stands at the top, so its rows are not where before has them.
    if (c.changeTab) continue;
    ASSERT_EQ(app->kit.nextHits.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(app->kit.nextHits[i].r.minY, before[i].r.minY) << i;
  }
}

TEST_F(Filter, anEmptyFilterLeavesThePickersPixelsAlone) {
  app->picker.scroll = 100;
  app.draw();
  platform::Canvas before(app.dst().width(), app.dst().height());
  // Drawn into a canvas of its own, because app.dst() is drawn over by the later frames. The
  // scroll of 100 makes the comparison cover the list's return to its place too.
  app->Draw(before);
  typeIn(app, "x");
  app.type({{KeyCode::backspace}});
  app.draw();
  // A mismatch ends the test at the first pixel that differs, instead of reporting thousands of
  // them.
  for (int y = 0; y < LH; y++)
    for (int x = 0; x < LW; x++) ASSERT_EQ(app.dst().pixel(x, y), before.pixel(x, y)) << x << ", " << y;
}

TEST_F(Filter, escapeOnlyClearsTheFilterAndTypingElsewhereIsIgnored) {
  app->picker.plat = "PC";
  app->picker.scroll = 76;
  // With no filter to clear, both keys leave the tab, the scroll and the screen as they are.
  app.type({{KeyCode::escape}, {KeyCode::backspace}});
  EXPECT_EQ(app->view.scr, scPick);
  EXPECT_EQ(app->picker.plat, "PC");
  EXPECT_EQ(app->picker.scroll, 76);
  EXPECT_EQ(app->picker.picking, 0);
  EXPECT_EQ(app->picker.filter, "");
  app->view.scr = scDone;
  typeIn(app, "quill");
  EXPECT_EQ(app->picker.filter, "");
  app->view.scr = scPick;
  // The space is kept, even in front, while the tab and escape characters are dropped from the
  // typed text.
  typeIn(app, " \t\x1b" "quill");  // control characters are not typed
  EXPECT_EQ(app->picker.filter, " quill");
}

TEST_F(Filter, ctrlTabWalksThePlatformTabsRoundTheRow) {
  auto tabs = tabsOf(*app->picker.games, "");
  std::vector<std::string> seen;
  for (size_t i = 0; i < tabs.size(); i++) {
    // Set anew in each round, so that each change of tab is seen to return the list to the top.
    app->picker.scroll = 50;
    app.type({{KeyCode::tab, false, true}});
    seen.push_back(app->picker.plat);
    EXPECT_EQ(app->picker.scroll, 0);
    EXPECT_EQ(app->picker.gameFocus, 0);
  }
  std::vector<std::string> expected;
  // The walk starts on All games, place 0, so the first press reaches place 1 and the last one
  // wraps round to 0 again.
  for (size_t i = 1; i <= tabs.size(); i++) expected.push_back(tabs[i % tabs.size()].value);
  EXPECT_EQ(seen, expected);
  // The same key with the second flag set walks the other way: from All games to the last tab,
  // then to the one before it.
  app.type({{KeyCode::tab, true, true}});
  EXPECT_EQ(app->picker.plat, tabs.back().value);
  app.type({{KeyCode::tab, true, true}});
  EXPECT_EQ(app->picker.plat, tabs[tabs.size() - 2].value);
}

// Forty games make 14 lines; the list area shows 10 whole, over is 144.
TEST_F(Filter, keysWalkTheGridAndScrollTheFocusIntoView) {
  struct {
    double scroll;
    std::vector<KeyCode> keys;
    // The place in the shown list. Down adds 3 and stops at the last game: 1 becomes 31 by
    // pageDown, then 34, 37 and 39, not 40.
    int64_t focus;
    double scrolled;
  } cases[] = {
      {0, {KeyCode::right}, 0, 0},  // the first key puts the focus on the first game in view
      {100, {KeyCode::down}, 9, 100},
      {0, {KeyCode::right, KeyCode::right, KeyCode::right, KeyCode::left}, 1, 0},
      {0, {KeyCode::left, KeyCode::left}, 0, 0},
      {0, {KeyCode::home, KeyCode::down, KeyCode::down, KeyCode::up}, 3, 0},
      {0, {KeyCode::home, KeyCode::up}, 0, 0},
      {0, {KeyCode::end}, 39, 144},
      {0, {KeyCode::end, KeyCode::down, KeyCode::right}, 39, 144},
      {0, {KeyCode::home, KeyCode::right, KeyCode::pageDown, KeyCode::down, KeyCode::down, KeyCode::down}, 39, 144},
      {0, {KeyCode::home, KeyCode::end, KeyCode::home}, 0, 0},
      {0, {KeyCode::home, KeyCode::pageDown}, 30, 144},
      {0, {KeyCode::home, KeyCode::pageDown, KeyCode::pageUp}, 0, 0},
      {0, {KeyCode::home, KeyCode::pageDown, KeyCode::pageDown}, 39, 144},
      {0, {KeyCode::home, KeyCode::down, KeyCode::down, KeyCode::down, KeyCode::down, KeyCode::down, KeyCode::down,
           KeyCode::down, KeyCode::down, KeyCode::down, KeyCode::down},
       30, 30},  // line 10 shows whole at the foot of the list area
      {144, {KeyCode::home, KeyCode::end, KeyCode::up, KeyCode::up, KeyCode::up, KeyCode::up, KeyCode::up,
             KeyCode::up, KeyCode::up, KeyCode::up, KeyCode::up, KeyCode::up, KeyCode::up},
       6, 76},
      {0, {KeyCode::home, KeyCode::tab, KeyCode::tab}, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case ending in focus " << c.focus);
    app->picker.games = rowsOf(40);
    app->toPicker();
    // The app is shared, so the focus left by the case before is dropped; otherwise the first key
    // would move it instead of placing it.
    app->picker.gameFocus = -1;
    app->picker.scroll = c.scroll;
    std::vector<Key> keys;
    for (auto code : c.keys) keys.push_back({code});
    app.type(keys);
    EXPECT_EQ(app->picker.gameFocus, c.focus);
    EXPECT_EQ(app->picker.scroll, c.scrolled);
  }
}

TEST_F(Pick, typingPartOfANameAndEnterPicksTheFirstMatch) {
  answer("trelkin-examples/skarvik-lighthouse", "v1.4",
         R"({"title":"Sk\u00e4rvik Lighthouse","repo":"trelkin-examples/skarvik-lighthouse"})");
  app.type({{KeyCode::enter}});
  EXPECT_EQ(app->picker.picking, 0) << "no game has the focus before the keyboard moves it";
  typeIn(app, "SKA", {{KeyCode::backspace}});
  // "SK" plus "Är" makes "SKÄr", which matches Skärvik Lighthouse first and Veskar Run after it.
  // Enter comes in the same update as the text and must already act on the new matches.
  typeIn(app, "\u00c4r", {{KeyCode::enter}});
  EXPECT_EQ(app->picker.picking, 1);
  EXPECT_EQ(app->view.msg, "Getting Sk\u00e4rvik Lighthouse\u2026");
  ASSERT_TRUE(applyAnswer());
  EXPECT_EQ(app->view.scr, scStart);
  EXPECT_EQ(app->project.m.Title, "Sk\u00e4rvik Lighthouse");
  EXPECT_EQ(app->picker.revision(), "v1.4");
  app->toPicker();
  EXPECT_EQ(app->picker.filter, "SK\u00c4r") << "All games keeps the filter";
}

// Whether the focus ring runs round the game at place n: its top and left
// sides, 3 pixels out.
bool ringed(HeadlessApp& app, size_t n) {
  // n is the place in the shown list, not in the catalog. A filter line moves the rows down by 38,
  // from 158 to 196. The samples are at the middle of two sides, 134 across and 16 down: without a
  // filter or scroll, game 4 has its corner at (316, 196), so they are (450, 193) and (313, 212).
  int x = 36 + 280 * static_cast<int>(n % 3);
  int y = static_cast<int>((app->picker.filter.empty() ? 158 : 196) + 38 * static_cast<double>(n / 3) - app->picker.scroll);
  return app.dst().pixel(x + 134, y - 3) == ink && app.dst().pixel(x - 3, y + 16) == ink;
}

TEST_F(Filter, theRingShowsOnlyOnceTheKeyboardIsUsed) {
  app->picker.games = rowsOf(40);
  app->toPicker();
  // x 5 is left of the first column, which starts at 36, so the click touches no game and only
  // shows that the mouse is in use.
  app.click(5, 300);  // a mouse user
  app.draw();
  EXPECT_FALSE(ringed(app, 0));
  EXPECT_EQ(app->picker.gameFocus, -1);
  app.type({{KeyCode::down}});
  app.draw();
  EXPECT_TRUE(ringed(app, 0)) << "the first key puts the ring on the first game";
  // From game 0, down leads to 3 and right to 4. This is the focus that Escape has to bring back
  // at the end.
  app.type({{KeyCode::down}, {KeyCode::right}});
  app.draw();
  EXPECT_TRUE(ringed(app, 4));
  EXPECT_FALSE(ringed(app, 0));
  typeIn(app, "game 2");
  app.draw();
  EXPECT_TRUE(ringed(app, 0)) << "the first match holds the focus";
  // "game 2" also matches games 20 to 29, but PC game 2 comes first in the catalog and so gets the
  // ring.
  EXPECT_EQ((*app->picker.games)[shownRows(*app->picker.games, "", app->picker.filter)[0]].Title, "PC game 2");
  app.click(5, 300);  // the mouse hides the ring
  app.draw();
  EXPECT_FALSE(ringed(app, 0));
  app.type({{KeyCode::escape}});
  app.draw();
  EXPECT_TRUE(ringed(app, 4)) << "the focus comes back with the list";
}

// The real program under a private X server: part of a name typed (an
// accented letter among it), Enter, and the picked project's start screen.
TEST_F(Pick, theRealWindowPicksFromTheKeyboardAlone) {
  if (auto tool = missingXTool(); !tool.empty()) GTEST_SKIP() << tool << " is not installed";
  answer("trelkin-examples/skarvik-lighthouse", "v1.4",
         R"({"title":"Sk\u00e4rvik Lighthouse","repo":"trelkin-examples/skarvik-lighthouse","accent":"#00ff00"})");
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  // Stands in for both the configuration and the home folder, so the program neither reads nor
  // changes the state of the person running the test.
  TempDir home;
  XProgram program(TRELKIN_LAUNCHER_EXE, x, {{"XDG_CONFIG_HOME", home.str()}, {"HOME", home.str()}}, patience,
                   {"--all"});
  ASSERT_TRUE(program.found()) << program.output();
  // Keys may be sent only once the picker is on screen: its All games tab has the accent, and the
  // first row is drawn at (45, 175).
  ASSERT_TRUE(program.shows([](const Grab& g) { return g.at(40, 126) == defaultAccent && g.at(45, 175) == edge; }));
  std::string version(buildinfo::version);
  EXPECT_TRUE(titleReads(program.titles(), "Trelkin launcher " + version)) << program.titles();
  // These keys make "Skärv", which only one title holds.
  program.keys({"shift+s", "k", "adiaeresis", "r", "v"});
  // The filter line, and the ring round the one match.
  auto oneMatch = [](const Grab& g) { return g.at(400, 175) == panel && g.at(170, 193) == ink && g.at(330, 213) == bg; };
  ASSERT_TRUE(program.shows(oneMatch));
  program.keys({"BackSpace", "BackSpace", "BackSpace"});  // "Sk": Sky over Tamsk first, then Skärvik and more
  // The same place for a second match now has a row's colour, so the longer list has been drawn
  // before more keys follow.
  ASSERT_TRUE(program.shows([](const Grab& g) { return g.at(170, 193) == ink && g.at(330, 213) == edge; }));
  program.keys({"a", "Return"});  // "Ska": Skärvik first, then Veskar Run
  ASSERT_TRUE(program.shows([](const Grab& g) { return g.at(450, 94) == rgb(0x00ff00); }))
      << "the picked project's accent on its start screen";
  // The title is set apart from the drawing, so it may still be the old one when the accent
  // already shows; it is asked for until it agrees.
  EXPECT_TRUE(eventually([&] {
    return titleReads(program.titles(), "Sk\u00e4rvik Lighthouse \u2014 trelkin launcher " + version);
  })) << program.titles();
  EXPECT_EQ(program.stop(), 0) << program.output();
}

// A picture of the filtered picker for the README, written when
// TRELKIN_PICTURES names a folder.
TEST_F(Filter, picture) {
  typeIn(app, "orchard");
  app.draw();
  // Without the variable the test still types and draws but writes nothing. The folder must exist
  // already, as only the file is written here.
  if (const char* folder = std::getenv("TRELKIN_PICTURES")) {
    ASSERT_TRUE(app.dst().writePNG(std::string(folder) + "/pick-filter.png"));
  }
}
}  // namespace
