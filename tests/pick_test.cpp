// The all-games catalog and its picker: decoding, the tab order, the built
// marks, the list's scrolling and clipping, and picks answered by a local
// server standing in for GitHub.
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

#include "buildinfo.hpp"
#include "embedded.hpp"
#include "support/archives.hpp"
#include "support/headless.hpp"
#include "support/httpserver.hpp"
#include "sys.hpp"
#include "ui/kit.hpp"

using namespace std::chrono_literals;

namespace {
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
    manifest project;
    project.Repo = e.Repo;
    EXPECT_TRUE(names.insert(project.name()).second) << "shared name: " << e.Repo;
  }
}

TEST(Platforms, mostRowsFirstAndTiesInOrderOfFirstAppearance) {
  std::vector<entry> games;
  for (auto [label, n] : {std::pair{"first", 5}, {"second", 2}, {"third", 5}})
    for (int i = 0; i < n; i++) games.push_back({"o/" + std::string(label) + std::to_string(i), "t", label});
  std::rotate(games.begin(), games.begin() + 3, games.end());  // interleave: first appearances stay in order
  EXPECT_EQ(platforms(games), (std::vector<std::string>{"first", "third", "second"}));
  EXPECT_TRUE(platforms({}).empty());
}

TEST(Built, needsAStateFileThatRecordsABuild) {
  TempDir config;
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
  std::vector<entry> rows;
  for (int i = 0; i < count; i++)
    rows.push_back({"o/" + platform + std::to_string(i), platform + " game " + std::to_string(i), platform});
  return rows;
}

bool registered(App& app, irect r) {
  return std::ranges::any_of(app.nextHits, [r](const hit& h) {
    return h.r.minX == r.minX && h.r.minY == r.minY && h.r.maxX == r.maxX && h.r.maxY == r.maxY;
  });
}

// The hits of the list area (below the tabs).
size_t rowHits(App& app) {
  return std::ranges::count_if(app.nextHits, [](const hit& h) { return h.r.minY >= 158; });
}

class Picker : public ::testing::Test {
 protected:
  HeadlessApp app{1, true};
  void useRows(std::vector<entry> rows) {
    app->games = std::move(rows);
    app->toPicker();
  }
};

TEST_F(Picker, tabsFilterTheRowsAndScrollToTheTop) {
  useRows(rowsOf(4, "PC"));
  for (auto& e : rowsOf(2, "Amiga")) app->games->push_back(e);
  app->toPicker();
  app->scroll = 30;
  app.draw();
  ASSERT_EQ(app->nextHits.size(), 3u + 6u);
  EXPECT_EQ(app.dst().pixel(40, 126), app->accent) << "the All games tab is selected";
  irect amiga = app->nextHits[2].r;
  app.press(amiga.minX + 5, amiga.minY + 5);
  EXPECT_EQ(app->plat, "Amiga");
  EXPECT_EQ(app->scroll, 0);
  app->win.x = app->win.y = 0;  // no hover
  app.draw();
  EXPECT_EQ(rowHits(*app), 2u);
  EXPECT_EQ(app.dst().pixel(amiga.minX + 3, 126), app->accent);
  EXPECT_NE(app.dst().pixel(40, 126), app->accent);
}

TEST_F(Picker, embeddedCatalogsTabsFitInOneRow) {
  app.draw();
  size_t tabs = platforms(*app->games).size() + 1;
  ASSERT_GT(app->nextHits.size(), tabs);
  EXPECT_LE(app->nextHits[tabs - 1].r.maxX, 864);
}

// The scroll bar's extent in column 874, or {-1, -1} when there is none.
std::pair<int, int> barExtent(HeadlessApp& app) {
  int top = -1, bottom = -1;
  for (int y = 150; y < 548; y++)
    if (app.dst().pixel(874, y) == edge) {
      if (top < 0) top = y;
      bottom = y;
    }
  return {top, bottom};
}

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
    app->scroll = c.scroll;
    app.draw();
    EXPECT_EQ(app->scroll, c.clamped);
    auto [top, bottom] = barExtent(app);
    EXPECT_NEAR(top, c.barTop, 2);
    EXPECT_NEAR(bottom, c.barBottom, 2);
  }
}

TEST_F(Picker, wheelFarPastTheEndShowsTheListsEnd) {
  size_t count = app->games->size();
  app->win.wheel = -1000;
  app->Update();
  app->win.wheel = 0;
  app.draw();
  double over = 38.0 * static_cast<double>((count + 2) / 3) - 6 - 382;
  EXPECT_EQ(app->scroll, over);
  int lastY = static_cast<int>(158 + 38 * static_cast<double>((count - 1) / 3) - over);
  int lastX = 36 + 280 * static_cast<int>((count - 1) % 3);
  EXPECT_TRUE(registered(*app, {lastX, lastY, lastX + 268, lastY + 32}));
  EXPECT_EQ(lastY + 32, 540);
}

TEST_F(Picker, rowsAreCutToTheListArea) {
  useRows(rowsOf(40));
  app->scroll = 19;  // the first line spans y 139 to 171, the last visible one 519 to 551
  app.draw();
  EXPECT_TRUE(registered(*app, {36, 158, 304, 171}));
  EXPECT_TRUE(registered(*app, {36, 519, 304, 540}));
  EXPECT_EQ(rowHits(*app), 33u);  // 11 lines of three, none wholly outside
  auto& dst = app.dst();
  EXPECT_EQ(dst.pixel(100, 150), bg);
  EXPECT_EQ(dst.pixel(100, 160), edge);
  EXPECT_EQ(dst.pixel(100, 538), edge);
  EXPECT_EQ(dst.pixel(100, 542), bg);
  EXPECT_TRUE(app->clip.empty()) << "the clip is lifted after the list";
}

TEST_F(Picker, builtRowsCarryAMark) {
  useRows(rowsOf(5));
  app->isBuilt = {false, true, false, false, true};
  app.draw();
  for (int n = 0; n < 5; n++)
    EXPECT_EQ(app.dst().pixel(36 + 280 * (n % 3) + 14, 158 + 38 * (n / 3) + 16), app->isBuilt[n] ? good : edge)
        << "row " << n;
}

TEST_F(Picker, allGamesKeepsFilterAndScrollAndRefreshesTheMarks) {
  useRows(rowsOf(60));
  app->plat = "PC";
  app->scroll = 76;
  app->scr = scDone;
  app->msg = "Could not start it: gone";
  app->accent = rgb(0x123456);
  app->m.Title = "Some game";
  app->win.title = "Some game";
  // PC6 sits at place 6: line 2, which the scroll of 76 brings to the top.
  std::string file = stPathIn(sys::configDir(), "PC6");
  std::filesystem::create_directories(fsPath(file).parent_path());
  ASSERT_TRUE(sys::writeFileAtomic(file, R"({"built":"v3"})"));
  app.draw();
  app.press(800, 65);
  EXPECT_EQ(app->scr, scPick);
  EXPECT_EQ(app->plat, "PC");
  EXPECT_EQ(app->scroll, 76);
  EXPECT_TRUE(app->msg.empty());
  EXPECT_EQ(app->accent, defaultAccent);
  EXPECT_EQ(app->m.Title, "");
  EXPECT_EQ(app->win.title, "Trelkin launcher " + std::string(build::version));
  EXPECT_EQ(app->isBuilt[6], true);
  app.draw();
  EXPECT_EQ(app->scroll, 76);
  EXPECT_EQ(app.dst().pixel(36 + 14, 158 + 16), good);
}

// A pick's answers come from the local server; each test waits for every
// pick it started, so no task outlives the App.
class Pick : public LocalGitHub {
 protected:
  HeadlessApp app{1, true};
  const entry quest{"o/quest", "Quest", "PC"};

  void answer(const std::string& repo, const std::string& tag, const std::string& manifest) {
    server.serve("/repos/" + repo + "/releases", R"([{"tag_name":")" + tag + R"(","draft":false}])");
    server.serve("/" + repo + "/" + tag + "/launcher/launcher.json", manifest);
  }
  // Runs the next update once an answer is queued; false after 10 seconds without one.
  bool applyAnswer() {
    for (int i = 0; i < 2000; i++) {
      {
        std::lock_guard lock(app->mu);
        if (!app->later.empty()) break;
      }
      std::this_thread::sleep_for(5ms);
    }
    {
      std::lock_guard lock(app->mu);
      if (app->later.empty()) return false;
    }
    app->Update();
    return true;
  }
};

TEST_F(Pick, loadsTheReleasesManifestAndBuildsItsTag) {
  for (std::string repo : {"o/quest", "o/quest/"}) {
    SCOPED_TRACE(repo);
    answer("o/quest", "v2.0", R"({"title":"The Quest","repo":")" + repo + R"(","accent":"#00ff00"})");
    app->toPicker();
    app->pick(quest);
    EXPECT_EQ(app->msg, "Getting Quest\u2026");
    ASSERT_TRUE(applyAnswer());
    EXPECT_EQ(app->scr, scStart);
    EXPECT_EQ(app->msg, "");
    EXPECT_EQ(app->m.Title, "The Quest");
    EXPECT_EQ(app->accent, rgb(0x00ff00));
    EXPECT_TRUE(app->stPath.ends_with("quest.json")) << app->stPath;
    EXPECT_EQ(app->win.title, "The Quest \u2014 trelkin launcher " + std::string(build::version));
    EXPECT_EQ(app->revision(), "v2.0");
  }
}

TEST_F(Pick, failuresLeaveThePickerWithTheReason) {
  const std::string list = server.base() + "/repos/o/quest/releases?per_page=5";
  auto manifestWith = [](const std::string& repo) { return R"({"title":"Q","repo":")" + repo + R"("})"; };
  struct {
    const char* what;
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
    server.on("/repos/o/quest/releases", [&c](const httplib::Request&, httplib::Response& res) {
      if (c.list.empty()) res.status = 403;
      res.set_content(c.list, "application/json");
    });
    server.serve("/o/quest/v1/launcher/launcher.json", c.manifest);
    app->pick(quest);
    ASSERT_TRUE(applyAnswer());
    EXPECT_EQ(app->msg, c.msg);
    EXPECT_EQ(app->scr, scPick);
    EXPECT_EQ(app->m.Title, "");
    EXPECT_EQ(app->revision(), commit);
    EXPECT_EQ(app->win.title, "Trelkin launcher " + std::string(build::version));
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
  app->games = std::vector<entry>{{"o/other", "Other", "PC"}, quest};
  app->toPicker();
  app->pick(quest);
  ASSERT_TRUE(applyAnswer());
  app->st.Root = (work.path() / "trelkin").string();
  app->st.Game = game;
  app->build();
  for (int i = 0; i < 4000 && app->scr == scWork; i++) {
    std::this_thread::sleep_for(5ms);
    app->Update();
  }
  EXPECT_EQ(app->scr, scDone);
  EXPECT_EQ(app->st.Built, "v2.0");
  auto asked = server.requested();
  EXPECT_NE(std::ranges::find(asked, archivePath("o/quest", "v2.0")), asked.end());
  app->toPicker();
  EXPECT_EQ(app->isBuilt, (std::vector<bool>{false, true}));
}

// Holds a request until it is opened; opening twice is harmless.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock lock(mu);
    cv.wait_for(lock, 10s, [this] { return open; });
  }
  void release() {
    {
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
    app->pick({"o/b", "B", "PC"});
    EXPECT_EQ(app->msg, "Getting B\u2026");
    gates[olderFirst ? "a" : "b"]->release();
    ASSERT_TRUE(applyAnswer());
    if (olderFirst) {
      EXPECT_EQ(app->scr, scPick);
      EXPECT_EQ(app->msg, "Getting B\u2026");
    }
    gates[olderFirst ? "b" : "a"]->release();
    ASSERT_TRUE(applyAnswer());
    EXPECT_EQ(app->scr, scStart);
    EXPECT_EQ(app->m.Title, "Game b");
    EXPECT_EQ(app->revision(), "v-b");
  }
}

TEST_F(Pick, aRowHalfOutsideTheListIsClickableOnlyInsideIt) {
  app->games = rowsOf(40);
  app->toPicker();
  app->scroll = 19;  // the first line spans y 139 to 171
  app.draw();
  app.press(100, 150);
  EXPECT_EQ(app->picking, 0);
  app.draw();
  app.press(100, 165);
  EXPECT_EQ(app->picking, 1);
  EXPECT_EQ(app->msg, "Getting PC game 0\u2026");
  ASSERT_TRUE(applyAnswer());
  EXPECT_TRUE(app->msg.starts_with("Couldn't get PC game 0: ")) << app->msg;
}
}  // namespace
