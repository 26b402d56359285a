// A build whose source download is cut once: it waits, tries again and ends
// with every file as served.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/buildinfo.hpp"
#include "net/retry.hpp"
#include "support/archives.hpp"
#include "support/buildrun.hpp"
#include "support/headless.hpp"

namespace fs = std::filesystem;

namespace {
// 8 MB that no compression shrinks, so that the archive is as large.
std::string noise() {
  std::string data(8 << 20, '\0');
  uint32_t x = 88172645u;
  for (char& c : data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return data;
}

TEST(Resume, ABuildWhoseDownloadIsCutOnceSucceedsWithTheServedFiles) {
  using faults::sending;
  struct {
    const char* what;
    sending how;
    bool ranges;
    bool continued;  // the second request asks for the rest only
  } cases[] = {
      {"a length and ranges", sending::withLength, true, true},
      {"a length, no ranges", sending::withLength, false, false},
      {"chunked, as GitHub's archives", sending::chunked, true, false},
  };
  const std::string big = noise();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BuildHarness h;
    auto& app = h.app;
    TempDir source;
    fs::copy(fixtureProject("ok"), source.path(), fs::copy_options::recursive);
    source.write("data/big.bin", big);
    const std::string zip = zipFolder(source.path(), "harbor-lights-" + commit);
    const std::string route = archivePath(app->project.m.Repo, commit);
    h.server.on(route, faults::cutting(zip, 1, c.how, c.ranges));

    app->build();
    h.runToEnd();

    EXPECT_EQ(h.reason(), "");
    EXPECT_TRUE(readFile(h.project() / "data/big.bin") == big);  // not printed: 8 MB
    std::vector<std::string> asked;
    auto targets = h.server.requested();
    auto ranges = h.server.rangesAsked();
    for (size_t i = 0; i < targets.size(); i++)
      if (targets[i] == route) asked.push_back(ranges[i]);
    std::string rest = c.continued ? "bytes=" + std::to_string(zip.size() / 2) + "-" : "";
    EXPECT_EQ(asked, (std::vector<std::string>{"", rest}));
    std::string log = readFile(app->logPath);
    EXPECT_NE(log.find(". Connection lost: trying again in 1 s (attempt 2 of 5)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Downloading trelkin-examples/harbor-lights (" + commit + ")\ntrelkin-examples/harbor-lights: "),
              std::string::npos)
        << log;
  }
}

// The work screen while a cut download waits to try again; with
// TRELKIN_PICTURES set, its picture is written there as retry-wait.png.
TEST(Resume, picture) {
  HeadlessApp app;
  app->view.scr = scWork;
  {
    auto live = app->live.lock();
    live->running = true;
    live->start = std::chrono::steady_clock::now() - std::chrono::seconds(9);
    live->stepText = retry::waitingText(retry::cause::connection, std::chrono::milliseconds(4100), 4).shown;
    live->fetched = 0.62;
  }
  app.draw();
  EXPECT_EQ(app->live.lock()->stepText, "Connection lost: trying again in 4 s (attempt 4 of 5)");
  if (const char* folder = std::getenv("TRELKIN_PICTURES")) {
    ASSERT_TRUE(app.dst().writePNG(std::string(folder) + "/retry-wait.png"));
  }
}
}  // namespace
