// GitHub's request limit named with its reset, and the token kept to the API
// host over https.
#include <gtest/gtest.h>

#include <ctime>

#include "base/fatal.hpp"
#include "net/fetch.hpp"
#include "support/httpserver.hpp"
#include "support/tempdir.hpp"

namespace {
// The tests put a chosen answer on the local server, call the net functions, then compare the
// returned error with what the log gained. Members are built in order of declaration, so config
// must stay above configHome, which takes its path from it.
class Limits : public LocalGitHub {
 protected:
  TempDir config;
  ScopedEnv configHome{"XDG_CONFIG_HOME", config.str().c_str()};
  // Fixed once per test, half an hour ahead, so that the server's answer and the expected text
  // name the same time.
  const std::time_t reset = std::time(nullptr) + 1800;
  std::string diagnostics() const { return readFile(config.path() / "trelkin-launcher" / "launcher.log"); }
  // "14:05": the reset as the player's clock shows it.
  std::string local(std::time_t when) const { return rfc3339(when).substr(11, 5); }
};

TEST_F(Limits, ASpentLimitIsNamedWithItsResetOnThePickAndInTheLog) {
  const std::string route = "/repos/o/r/releases";
  const std::string until = "GitHub's request limit for this network is used up until ";
  // The secondary case is given the same reset as the others, yet its message must name a time 60
  // seconds from now, not the one 1800 seconds away.
  struct {
    const char* what;
    const char* status;
    HttpServer::Handler answer;
    std::string reason;
  } cases[] = {
      {"403, none left", "403 Forbidden", faults::limited(403, faults::limit::primary, reset),
       until + local(reset) + ". Try again then."},
      {"429, none left", "429 Too Many Requests", faults::limited(429, faults::limit::primary, reset),
       until + local(reset) + ". Try again then."},
      {"secondary limit", "403 Forbidden", faults::limited(403, faults::limit::secondary, reset),
       until + local(std::time(nullptr) + 60) + ". Try again then."},
      {"a 403 of another kind", "403 Forbidden", faults::busy(1, 403, "", ""),
       server.base() + route + "?per_page=5: 403 Forbidden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.on(route, c.answer);
    // The log grows from case to case; its size before the call lets substr pick out what this
    // case alone added.
    size_t logged = diagnostics().size();
    auto got = net::release("o/r");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, c.reason);
    std::string added = diagnostics().substr(logged);
    // A spent limit is logged with URL, status and reason, while the error carries the reason
    // alone. Only the end of the line is compared, as other text may come before the URL. The
    // other 403 must leave the log unchanged.
    if (c.reason.starts_with(until))
      EXPECT_TRUE(added.ends_with(route + "?per_page=5: " + c.status + ": " + c.reason + "\n"))
          << added;
    else
      EXPECT_EQ(added, "");
  }
}

// What the catalog's pick shows after "Couldn't get <title>: ".
TEST_F(Limits, AFailedLookUpSaysWhyInAPlayersWords) {
  // The temporary server is destroyed at the end of this statement, leaving only its address.
  const std::string closed = HttpServer().base();  // nothing answers there any more
  const std::string list = "/repos/o/r/releases?per_page=5";
  struct {
    const char* what;
    std::string host;  // empty: the stand-in
    HttpServer::Handler answer;
    std::string reason;
  } cases[] = {
      {"offline: the connection refused", closed, faults::busy(1, 404, "", ""),
       "No connection to GitHub. Check that this computer is online, then try again."},
      {"the limit spent", "", faults::limited(403, faults::limit::primary, reset),
       "GitHub's request limit for this network is used up until " + local(reset) + ". Try again then."},
      {"no such repository", "", faults::busy(1, 404, "", ""), server.base() + list + ": 404 Not Found"},
      {"a server error", "", faults::busy(1, 500, "", ""), server.base() + list + ": 500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.on("/repos/o/r/releases", c.answer);
    // Set anew in each pass and undone at its end, so the closed address of the first case doesn't
    // carry over to the next.
    ScopedEnv api("TRELKIN_API_HOST", (c.host.empty() ? server.base() : c.host).c_str());
    auto got = net::release("o/r");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, c.reason);
  }
  // The log keeps what the transport said.
  EXPECT_NE(diagnostics().find(closed + list + ": Failed to connect"), std::string::npos) << diagnostics();
}

TEST_F(Limits, AnUpdateCheckOfflineGivesNothingAndSaysWhyOnlyInTheLog) {
  ScopedEnv api("TRELKIN_API_HOST", HttpServer().base().c_str());
  // No error comes back from latest: a failed check shows as an empty tag.
  EXPECT_TRUE(net::latest("o/r", "v1.0").tag.empty());
  EXPECT_NE(diagnostics().find("update check: Failed to connect"), std::string::npos) << diagnostics();
}

TEST_F(Limits, AFailedUpdateCheckSaysWhyOnlyInTheLog) {
  server.on("/repos/o/r/releases", faults::limited(403, faults::limit::primary, reset));
  auto found = net::latest("o/r", "v1.0");
  EXPECT_TRUE(found.tag.empty());
  const std::string line = "update check: 403 Forbidden: GitHub's request limit for this network is used up until " +
                           local(reset) + ". Try again then.\n";
  EXPECT_NE(diagnostics().find(line), std::string::npos) << diagnostics();
}

TEST_F(Limits, TheTokenGoesToTheAPIHostOverHttpsOnly) {
  ScopedEnv token("GITHUB_TOKEN", "ghp_secret");
  {
    // Both hosts last only to the end of this block; the checks after it use the local server as
    // API host again.
    ScopedEnv api("TRELKIN_API_HOST", "https://api.example");
    ScopedEnv raw("TRELKIN_RAW_HOST", "https://raw.example");
    EXPECT_EQ(net::apiToken("https://api.example/repos/o/r/releases"), "ghp_secret");
    EXPECT_EQ(net::apiToken("https://raw.example/o/r/v1/launcher/launcher.json"), "");
    // This URL begins with the whole API host setting, so a plain prefix comparison would wrongly
    // hand out the token.
    EXPECT_EQ(net::apiToken("https://api.example.evil/repos"), "");
  }
  // The stand-in speaks plain http: the token is not sent to it.
  EXPECT_EQ(net::apiToken(server.base() + "/repos/o/r/releases"), "");
  // Starts as "none" so that an empty value at the end proves the handler ran and found no header.
  std::string seen = "none";
  server.on("/repos/o/r/releases", [&seen](const httplib::Request& req, httplib::Response& res) {
    seen = req.get_header_value("Authorization");
    res.set_content("[]", "application/json");
  });
  // An empty list holds no release, so the call fails even though the request was answered.
  EXPECT_FALSE(net::release("o/r"));
  EXPECT_EQ(seen, "");
  EXPECT_EQ(diagnostics().find("ghp_secret"), std::string::npos);
}

TEST_F(Limits, ABearerIsSentAsAnAuthorization) {
  std::string seen;
  server.on("/x", [&seen](const httplib::Request& req, httplib::Response& res) {
    seen = req.get_header_value("Authorization");
    res.set_content("ok", "text/plain");
  });
  // The bearer is set by hand and goes out over plain http: the https rule is applied by apiToken,
  // not by http::get.
  http::Request request{.url = server.base() + "/x", .timeout = {}, .stop = {}, .bearer = "ghp_secret"};
  auto answer = http::get(request, [](std::string_view) { return Result<>{}; });
  ASSERT_TRUE(answer);
  EXPECT_EQ(seen, "Bearer ghp_secret");
}
}  // namespace
