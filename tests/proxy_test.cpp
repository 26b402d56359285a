// Downloads through the proxy the environment names, seen by a small
// recording proxy, and the reason given when that proxy wants a password.
#include <gtest/gtest.h>

#include <fstream>

#include "net/fetch.hpp"
#include "support/archives.hpp"
#include "support/buildrun.hpp"
#include "support/eventually.hpp"
#include "support/program.hpp"

namespace fs = std::filesystem;

namespace {
// tests/support/recordingproxy.py on a free port, for the life of the object.
class RecordingProxy {
 public:
  explicit RecordingProxy(const std::string& password = "")
      : program_("/usr/bin/python3", args(password), {}) {
    if (!eventually([this] { return program_.output().find('\n') != std::string::npos; }))
      throw std::runtime_error("the recording proxy did not start: " + program_.output());
    port_ = std::stoi(program_.output());
  }

  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The addresses asked for, one a line.
  std::string seen() const { return readFile(record_.path() / "seen.txt"); }

 private:
  TempDir record_;
  Program program_;
  int port_ = 0;

  std::vector<std::string> args(const std::string& password) const {
    std::vector<std::string> a{std::string(TRELKIN_SOURCE_DIR) + "/tests/support/recordingproxy.py",
                               (record_.path() / "seen.txt").string()};
    if (!password.empty()) a.push_back(password);
    return a;
  }
};

TEST(Proxy, ABuildGoesThroughTheProxyNamedInTheEnvironment) {
  RecordingProxy proxy;
  BuildHarness h;
  ScopedEnv variable("http_proxy", proxy.address().c_str());
  h.serveSetup("ok");
  h.app->build();
  h.runToEnd();
  EXPECT_EQ(h.reason(), "");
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
    ASSERT_FALSE(got);
    EXPECT_EQ(net::fetchFailure(got.error(), "o/r", dest.str()), c.reason);
    EXPECT_EQ(got.error().message.find("wrong"), std::string::npos);
  }
  server.serve("/o/r/archive/main.zip", "not a zip");
  ScopedEnv right("http_proxy", ("http://user:secret@" + host).c_str());
  auto through = net::fetch({}, "o/r", "main", dest.str());
  ASSERT_FALSE(through);
  EXPECT_EQ(through.error().message, "Not a zip archive");  // the proxy let it through
}

TEST(Proxy, TheSettingIsReadAsLibcurlReadsItWithoutCredentials) {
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
}  // namespace
