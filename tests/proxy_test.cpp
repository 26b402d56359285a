// Downloads through the proxy the environment names, seen by a small
// recording proxy, and the reason given when that proxy wants a password;
// where no variable names one, the system's settings: how they are read, and
// the desktop portal's answer used for a request. No credential of a proxy
// reaches a log.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "net/fetch.hpp"
#include "net/proxy.hpp"
#include "support/busstandin.hpp"
#include "support/archives.hpp"
#include "support/buildrun.hpp"
#include "support/eventually.hpp"
#include "support/program.hpp"

namespace fs = std::filesystem;

namespace {
// tests/support/recordingproxy.py on a free port, for the life of the object.
class RecordingProxy {
 public:
  // Returns only once the script has printed a whole line, so a port number still being written is
  // not read short. If no line comes, it throws with whatever the script did print.
  explicit RecordingProxy(const std::string& password = "")
      : program_("/usr/bin/python3", args(password), {}) {
    if (!eventually([this] { return program_.output().find('\n') != std::string::npos; }))
      throw std::runtime_error("the recording proxy did not start: " + program_.output());
    // The number ends at the newline that the wait looked for, and anything printed after it is
    // ignored.
    port_ = std::stoi(program_.output());
  }

  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The addresses asked for, one a line.
  std::string seen() const { return readFile(record_.path() / "seen.txt"); }

 private:
  // Must stay declared before program_: args() takes the record's path from it while program_ is
  // being constructed. On destruction the order reverses, so the folder is still there until
  // program_ is gone.
  TempDir record_;
  Program program_;
  int port_ = 0;

  std::vector<std::string> args(const std::string& password) const {
    std::vector<std::string> a{std::string(TRELKIN_SOURCE_DIR) + "/tests/support/recordingproxy.py",
                               (record_.path() / "seen.txt").string()};
    // Without a password the argument is left out altogether, not passed as an empty string.
    if (!password.empty()) a.push_back(password);
    return a;
  }
};

TEST(Proxy, ABuildGoesThroughTheProxyNamedInTheEnvironment) {
  RecordingProxy proxy;
  BuildHarness h;
  // Has to be in place before build() starts, and the proxy has to be up before that, since its
  // port is part of the value.
  ScopedEnv variable("http_proxy", proxy.address().c_str());
  h.serveSetup("ok");
  h.app->build();
  h.runToEnd();
  EXPECT_EQ(h.reason(), "");
  // The proxy records the full address of each request. The newline in the searched text makes the
  // match reach the end of a line, so a longer address that merely begins the same way does not
  // count.
  EXPECT_NE(proxy.seen().find(h.server.base() + archivePath(h.app->project.m.Repo, commit) + "\n"), std::string::npos)
      << proxy.seen();
  EXPECT_NE(proxy.seen().find(h.server.base() + "/trelkin-examples/harbor-tools/archive/main.zip\n"), std::string::npos)
      << proxy.seen();
}

TEST(Proxy, AProxyThatWantsAPasswordSaysHowToGiveIt) {
  RecordingProxy proxy("user:secret");
  HttpServer server;
  ScopedEnv web("TRELKIN_WEB_HOST", server.base().c_str());
  const std::string host = proxy.address().substr(7);
  struct {
    const char* what;
    std::string setting;
    std::string reason;
  } cases[] = {
      {"no credentials", proxy.address(),
       "The proxy at " + host + " asks for a password: set http_proxy=http://user:password@" + host},
      {"wrong ones, never repeated", "http://user:wrong@" + host,
       "The proxy at " + host + " asks for a password: set http_proxy=http://user:password@" + host},
  };
  TempDir dest;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv variable("http_proxy", c.setting.c_str());
    auto got = net::fetch({}, "o/r", "main", dest.str());
    // Must stop the test here, as the lines below read got.error().
    ASSERT_FALSE(got);
    EXPECT_EQ(net::fetchFailure(got.error(), "o/r", dest.str()).english, c.reason);
    // The reason is compared whole above; this looks at the raw error behind it, which must not
    // hold the password from the second case either.
    EXPECT_EQ(got.error().message.find("wrong"), std::string::npos);
  }
  // The body is no archive on purpose: the error expected below can arise only once these bytes
  // have come back, which shows that the right credentials were accepted.
  server.serve("/o/r/archive/main.zip", "not a zip");
  ScopedEnv right("http_proxy", ("http://user:secret@" + host).c_str());
  auto through = net::fetch({}, "o/r", "main", dest.str());
  ASSERT_FALSE(through);
  EXPECT_EQ(through.error().message, "Not a zip archive");  // the proxy let it through
}

TEST(Proxy, TheSettingIsReadAsLibcurlReadsItWithoutCredentials) {
  // Clears what the surrounding environment may hold, so that the first check finds no proxy.
  // HTTP_PROXY in capitals is not among them: libcurl reads that one in lower case only.
  ScopedEnv a("https_proxy", nullptr), b("HTTPS_PROXY", nullptr), c("http_proxy", nullptr), d("all_proxy", nullptr),
      e("ALL_PROXY", nullptr);
  EXPECT_EQ(http::proxyFor("https://x/").address, "");
  {
    ScopedEnv all("ALL_PROXY", "socks5://p:1080");
    EXPECT_EQ(http::proxyFor("https://x/").variable, "ALL_PROXY");
    ScopedEnv secure("HTTPS_PROXY", "http://u:p@secure:3128/");
    EXPECT_EQ(http::proxyFor("https://x/").variable, "HTTPS_PROXY");
    EXPECT_EQ(http::proxyFor("https://x/").address, "secure:3128");
    EXPECT_EQ(http::proxyFor("http://x/").variable, "ALL_PROXY");
    EXPECT_EQ(http::proxyFor("http://x/").address, "p:1080");
  }
}
TEST(Proxy, NoCredentialReachesTheReasonOrTheLogs) {
  RecordingProxy proxy("neo:swordfish");
  const std::string host = proxy.address().substr(7);
  struct {
    const char* what;
    std::string setting;
  } cases[] = {
      {"refused: wrong ones", "http://neo:hunter2@" + host},
      {"let through to a source that is missing", "http://neo:swordfish@" + host},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new harness for each case, so the log and diagnostics searched below belong to this build
    // alone.
    BuildHarness h;
    ScopedEnv variable("http_proxy", c.setting.c_str());
    // No setup is served, so the build fails even when the proxy accepts the credentials, and both
    // cases end with a reason to search.
    h.app->build();
    h.runToEnd();
    ASSERT_NE(h.reason(), "");
    // The user name counts as a secret too. Both passwords are looked for in both cases, in the
    // reason shown, the log file and the diagnostics.
    for (const std::string& text : {h.reason(), readFile(h.app->logPath), h.diagnostics()})
      for (const char* secret : {"neo", "swordfish", "hunter2"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in:\n" << text;
  }
}

// ---- the system's settings, where no variable names a proxy ----

TEST(ProxySettings, TheFirstAnswerLibcurlCanUseIsTaken) {
  struct {
    const char* what;
    std::vector<std::string> answers;
    std::string proxy;
  } cases[] = {
      {"a proxy", {"http://p:3128"}, "http://p:3128"},
      {"direct", {"direct://"}, ""},
      {"direct before a proxy", {"direct://", "http://p:3128"}, ""},
      {"a kind libcurl lacks skipped", {"ftp://p:21", "socks5://p:1080"}, "socks5://p:1080"},
      {"SOCKS of any version", {"socks://p:1080"}, "socks5h://p:1080"},
      {"no answer", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy::firstUsable(c.answers), c.proxy) << c.what;
}

TEST(ProxySettings, AWindowsSettingIsReadForTheRequestsSchemeAndHost) {
  struct {
    const char* what;
    const char* setting;
    const char* bypass;
    const char* url;
    std::string proxy;
  } cases[] = {
      {"one for all", "p:8080", "", "https://api.github.com/x", "http://p:8080"},
      {"per scheme, https", "http=a:80;https=b:443", "", "https://api.github.com/x", "http://b:443"},
      {"per scheme, http", "http=a:80;https=b:443", "", "http://h/x", "http://a:80"},
      {"none for the scheme", "ftp=f:21", "", "https://h/", ""},
      {"bypassed by a pattern", "p:8080", "*.github.com;10.*", "https://api.GitHub.com/x", ""},
      {"bypassed by an address", "p:8080", "*.github.com; 10.*", "http://10.1.2.3:8000/", ""},
      {"not bypassed", "p:8080", "*.github.com;10.*", "https://github.io/", "http://p:8080"},
      {"<local>: a name without a dot", "p:8080", "<local>", "http://intranet/x", ""},
      {"<local> leaves a dotted name", "p:8080", "<local>", "https://api.github.com/", "http://p:8080"},
      {"a scheme of its own kept", "socks5://s:1080", "", "https://h/", "socks5://s:1080"},
      {"nothing set", "", "", "https://h/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy::fromSetting(c.setting, c.bypass, c.url), c.proxy) << c.what;
}

// Only on the private bus that tests/CMakeLists.txt starts: the desktop's
// own portal must not be asked.
const bool privateBus = std::getenv("TRELKIN_PRIVATE_BUS") != nullptr;

TEST(PortalProxy, TheDesktopsProxyIsUsedWhereNoVariableNamesOne) {
  if (!privateBus) GTEST_SKIP() << "needs the private bus";
  RecordingProxy proxy;
  HttpServer server;
  server.serve("/x", "through");
  const std::string url = server.base() + "/x", proxyAddress = proxy.address();
  // Any of these could decide the route before the portal is asked, and a no_proxy entry could
  // exempt 127.0.0.1. Each row then sets http_proxy for itself.
  ScopedEnv a("http_proxy", nullptr), b("all_proxy", nullptr), c("ALL_PROXY", nullptr), d("no_proxy", nullptr),
      e("NO_PROXY", nullptr);
  struct {
    const char* what;
    std::optional<std::vector<std::string>> answers;  // none: no portal on the bus
    const char* variable;
    bool through;
  } cases[] = {
      {"the portal names the proxy", std::vector{proxyAddress}, nullptr, true},
      {"the portal says direct", std::vector<std::string>{"direct://"}, nullptr, false},
      {"no portal", std::nullopt, nullptr, false},
      {"a variable comes first", std::vector<std::string>{"direct://"}, proxyAddress.c_str(), true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    // Lives for one row only, so the row without a portal does not meet the one from the row
    // before.
    std::optional<BusStandIn> portal;
    if (row.answers)
      portal.emplace(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "org.freedesktop.portal.Desktop",
                     [&row](const BusStandIn::Call& call, DBusMessage* reply) {
                       std::vector<const char*> items;
                       // Taken by reference because items keeps pointers into these strings;
                       // copies would be gone before the reply is filled.
                       for (const std::string& uri : *row.answers) items.push_back(uri.c_str());
                       // libdbus takes a string array by the address of a pointer to its first
                       // element, hence this extra variable.
                       const char** list = items.data();
                       return call.member == "Lookup" &&
                              dbus_message_append_args(reply, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &list,
                                                       static_cast<int>(items.size()), DBUS_TYPE_INVALID);
                     });
    ScopedEnv variable("http_proxy", row.variable);
    // The record grows over all the rows. Its length before the request lets the check below look
    // only at what this row added.
    size_t seen = proxy.seen().size();
    std::string body;
    auto answer = http::get({.url = url, .timeout = {}, .stop = {}}, [&body](std::string_view chunk) {
      body.append(chunk);
      return Result<>{};
    });
    ASSERT_TRUE(answer) << answer.error().message;
    // Holds by either route, since the server can also be reached directly; only the proxy's
    // record tells the two apart.
    EXPECT_EQ(body, "through");
    EXPECT_EQ(proxy.seen().substr(seen) == url + "\n", row.through) << proxy.seen();
    if (!portal) continue;
    // With a variable set, the portal must not be asked at all; otherwise exactly one Lookup is
    // expected, with the request's address as its only argument.
    auto asked = portal->calls("Lookup");
    if (row.variable) EXPECT_TRUE(asked.empty());
    else EXPECT_EQ(asked.size() == 1 ? asked[0].args : std::vector<std::string>{}, std::vector<std::string>{url});
  }
}
}  // namespace
