// Release lookup, a release's manifest and the update check, against a local
// server standing in for the API and raw-file hosts.
#include <chrono>
#include <thread>

#include "app/app.hpp"
#include "net/fetch.hpp"
#include "net/http.hpp"
#include "support/httpserver.hpp"

using namespace std::chrono_literals;

namespace {
// The path is registered without a query, while the request that reaches it carries ?per_page=5,
// as LatestAsksForFiveReleasesAndNamesItself checks.
const std::string listPath = "/repos/o/r/releases";

// Builds one release record as JSON text. The tag is pasted in unescaped, so it must hold no
// quotes or backslashes, and the page address ends in the tag, which lets a test work out the
// expected url from the tag alone.
std::string rel(const std::string& tag, bool draft = false) {
  return R"({"tag_name":")" + tag + R"(","html_url":"https://example.com/)" + tag + R"(","draft":)" +
         (draft ? "true" : "false") + R"(,"assets":[]})";
}

// Tags are compared for equality, not by order: with v0.2.0 running, a list led by v0.1.0 still
// gives v0.1.0. The search also ends at the first usable record, so when that one carries the
// running tag the v0.2.0 behind it is not offered. The malformed case is a list without its
// closing bracket.
TEST(Newer, TheFirstReleaseThatIsNotADraftDecides) {
  struct {
    const char* what;
    std::string list, version, tag;
  } cases[] = {
      {"a draft is skipped", "[" + rel("v0.3.0", true) + "," + rel("v0.2.0") + "]", "v0.1.0", "v0.2.0"},
      {"the same tag gives nothing", "[" + rel("v0.1.0") + "," + rel("v0.2.0") + "]", "v0.1.0", ""},
      {"an older tag counts", "[" + rel("v0.1.0") + "]", "v0.2.0", "v0.1.0"},
      {"only drafts", "[" + rel("v0.3.0", true) + "," + rel("v0.2.0", true) + "]", "v0.1.0", ""},
      // A record without a tag is no release, for the update check and the picker alike.
      {"no tag", R"([{"html_url":"u"},{"tag_name":7},{"tag_name":""},)" + rel("v0.2.0") + "]", "v0.1.0", "v0.2.0"},
      {"no tag, no version", R"([{"html_url":"u"},)" + rel("v1.0") + "]", "", "v1.0"},
      {"an empty version takes the newest", "[" + rel("v1.0") + "]", "", "v1.0"},
      {"keys in another case", R"([{"Tag_Name":"v2","HTML_URL":"https://example.com/v2"}])", "v1", "v2"},
      {"an empty list", "[]", "v0.1.0", ""},
      {"not a list", R"({"message":"API rate limit exceeded"})", "v0.1.0", ""},
      {"malformed", "[" + rel("v0.2.0"), "v0.1.0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    notice n = newer(c.list, c.version);
    EXPECT_EQ(n.tag, c.tag);
    // When no tag is given the url must be empty too, and a skipped record's "u" must not end up
    // in the notice.
    EXPECT_EQ(n.url, c.tag.empty() ? "" : "https://example.com/" + c.tag);
  }
}

// A reason sent by the server wins over the standard one, even an odd one such as "Nope". A code
// with no known reason gives the bare number, without a trailing space.
TEST(StatusText, FillsInTheReasonThatHttp2Lacks) {
  EXPECT_EQ(http::statusText(404, ""), "404 Not Found");
  EXPECT_EQ(http::statusText(403, "Forbidden"), "403 Forbidden");
  EXPECT_EQ(http::statusText(404, "Nope"), "404 Nope");
  EXPECT_EQ(http::statusText(451, ""), "451 Unavailable For Legal Reasons");  // a repository taken down
  EXPECT_EQ(http::statusText(103, ""), "103 Early Hints");
  EXPECT_EQ(http::statusText(511, ""), "511 Network Authentication Required");
  EXPECT_EQ(http::statusText(599, ""), "599");
}

class ReleaseTest : public LocalGitHub {
 protected:
  // Calling this again replaces the earlier answer, which the tests that go through several
  // answers in turn depend on.
  void answerList(int status, std::string body) {
    // Status and body are captured by value because the handler runs after answerList has returned
    // and its parameters are gone.
    server.on(listPath, [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    });
  }
};

TEST_F(ReleaseTest, LatestAsksForFiveReleasesAndNamesItself) {
  std::string agent;
  server.on(listPath, [&agent](const httplib::Request& req, httplib::Response& res) {
    agent = req.get_header_value("User-Agent");
    res.set_content("[" + rel("v0.3.0", true) + "," + rel("v0.2.0") + "]", "application/json");
  });
  notice n = latest("o/r", "v0.1.0");
  EXPECT_EQ(n.tag, "v0.2.0");
  EXPECT_EQ(n.url, "https://example.com/v0.2.0");
  // Comparing the whole list also proves that one lookup makes exactly one request.
  EXPECT_EQ(server.requested(), std::vector<std::string>{"/repos/o/r/releases?per_page=5"});
  EXPECT_EQ(agent, "trelkin-launcher/" + std::string(buildinfo::version));
}

// Three kinds of failure end in the same empty notice: an error status, a 200 whose JSON is cut
// short, and a host that can't be reached.
TEST_F(ReleaseTest, LatestGivesNothingOnAnyFailure) {
  answerList(403, R"({"message":"rate limited"})");
  EXPECT_EQ(latest("o/r", "v0.1.0").tag, "");
  answerList(200, "[" + rel("v0.2.0"));
  EXPECT_EQ(latest("o/r", "v0.1.0").tag, "");
  // This comes last because it points the lookups that follow away from the local server, to a
  // loopback port where no server is expected.
  ScopedEnv nowhere("TRELKIN_API_HOST", "http://127.0.0.1:1");
  EXPECT_EQ(latest("o/r", "v0.1.0").tag, "");
}

// The manifest is served under v1.0 only, so a lookup that took the draft v2.0 would find no
// manifest and fail.
TEST_F(ReleaseTest, ReleaseReadsTheManifestAtTheNewestTag) {
  answerList(200, "[" + rel("v2.0", true) + "," + rel("v1.0") + "]");
  server.serve("/o/r/v1.0/launcher/launcher.json", R"({"title":"Harbor Lights","repo":"o/r"})");
  auto found = release("o/r");
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(found->tag, "v1.0");
  EXPECT_EQ(found->m.Title, "Harbor Lights");
}

// The order of the cases matters: a manifest once served stays on the server for the later cases,
// so "manifest missing" has to run before "manifest broken".
TEST_F(ReleaseTest, ReleaseReportsEveryFailure) {
  const std::string api = server.base() + "/repos/o/r/releases?per_page=5";
  const std::string raw = server.base() + "/o/r/v1.0/launcher/launcher.json";
  const std::string broken = R"({"title": 5})";
  struct {
    const char* what;
    int listStatus;
    std::string list;
    std::string manifest;  // empty: no manifest file
    // For the broken manifest the expected text comes from loadManifest itself, so the case checks
    // that release passes that error on unchanged, whatever its wording.
    std::string message;
  } cases[] = {
      {"list forbidden", 403, "{}", "", api + ": 403 Forbidden"},
      {"only drafts", 200, "[" + rel("v1.0", true) + "]", "", "o/r has no release yet"},
      {"no releases", 200, "[]", "", "o/r has no release yet"},
      {"manifest missing", 200, "[" + rel("v1.0") + "]", "", raw + ": 404 Not Found"},
      {"manifest broken", 200, "[" + rel("v1.0") + "]", broken, loadManifest(broken).error().message},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answerList(c.listStatus, c.list);
    if (!c.manifest.empty()) server.serve("/o/r/v1.0/launcher/launcher.json", c.manifest);
    auto found = release("o/r");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message, c.message);
  }
}

// The check runs in the background and leaves its result in the App, so the test polls for it. If
// nothing arrives within 10 s the loop ends with an empty tag and the expectations fail.
TEST_F(ReleaseTest, UpdateCheckFillsTheNotice) {
  answerList(200, "[" + rel("v0.2.0") + "]");
  App app;
  app.project.m.Repo = "o/r";
  ASSERT_TRUE(startUpdateCheck(app, "v0.1.0"));
  auto deadline = std::chrono::steady_clock::now() + 10s;
  std::string tag, url;
  while (tag.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    // Taken after the sleep, so the mutex is free while the test waits. Tag and url are copied
    // under one lock because the loop stops at the first tag it sees and doesn't come back for the
    // url.
    std::lock_guard lock(app.mu);
    tag = app.newTag;
    url = app.newURL;
  }
  EXPECT_EQ(tag, "v0.2.0");
  EXPECT_EQ(url, "https://example.com/v0.2.0");
}

// Each case breaks one condition of the previous test, where v0.1.0 with no screenshots and no
// game list does start a check.
TEST_F(ReleaseTest, UpdateCheckRunsOnlyForAReleasedSingleGameWindow) {
  answerList(200, "[" + rel("v0.2.0") + "]");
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
    App app;
    app.project.m.Repo = "o/r";
    app.screenshots.shots = c.shots;
    if (c.allGames) app.picker.games.emplace();
    EXPECT_FALSE(startUpdateCheck(app, c.version));
  }
  // The server is shared by the whole table, so this one look covers each case.
  EXPECT_TRUE(server.requested().empty());
}
}  // namespace
