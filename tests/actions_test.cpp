// Every button of the start, done and frame reaches its own operation with
// its own argument: each outside program it leads to is a stand-in that
// records how it was called, and each launcher records that it was played.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/eventually.hpp"
#include "support/headless.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;

namespace {
class ButtonActions : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv path{"PATH", (tmp.str() + "/bin:/usr/bin:/bin").c_str()};
  ScopedEnv home{"HOME", tmp.str().c_str()};
  fs::path calls = tmp.path() / "calls";

  void SetUp() override {
    // Each stand-in writes one line: its name and its arguments in brackets.
    const std::string record = "printf '%s' \"$(basename \"$0\")\" >> '" + calls.string() +
                               "'; printf '[%s]' \"$@\" >> '" + calls.string() + "'; echo >> '" +
                               calls.string() + "'\n";
    for (std::string program : {"xdg-open", "zenity", "xdg-user-dir"}) {
      std::string tail = program == "zenity" ? "exit 1\n" : program == "xdg-user-dir" ? "echo " + tmp.str() + "/Desktop\n" : "";
      fs::permissions(tmp.write("bin/" + program, "#!/bin/sh\n" + record + tail), fs::perms::owner_all);
    }
  }
  // A launcher that records its own name when played.
  std::string launcher(const std::string& name) {
    return tmp.write("builds/" + name + " (trelkin).sh", "echo 'play " + name + "' >> '" + calls.string() + "'\n")
        .string();
  }
};
}  // namespace

TEST_F(ButtonActions, eachReachesItsOperationWithItsArgument) {
  struct Case {
    std::string what;
    screen scr;
    int x, y;
    std::string call;
  } cases[] = {
      {"Choose folder", scStart, 750, 150, "zenity[--file-selection][--directory][--title=The folder Harbor Lights (1997, CD version) is installed in]"},
      {"Where to get it", scStart, 750, 200, "xdg-open[https://example.org/get harbor]"},
      {"Change", scStart, 750, 305, "zenity[--file-selection][--directory][--title=Where to build it]"},
      {"update notice", scStart, 850, 65, "xdg-open[https://example.org/releases/v9]"},
      {"Play One", scDone, 100, 220, "play One"},
      {"Play Two", scDone, 100, 290, "play Two"},
      {"Add shortcuts to the desktop", scDone, 700, 215, "xdg-user-dir[DESKTOP]"},
  };
  for (const auto& c : cases) {
    fs::remove(calls);
    HeadlessApp app;
    app->project.st.Game = tmp.str() + "/no game here";
    app->project.m.Game.Get = "https://example.org/get harbor";
    app->project.launchers = {launcher("One"), launcher("Two")};
    app->newTag = "v9";
    app->newURL = "https://example.org/releases/v9";
    app->view.scr = c.scr;
    app.click(c.x, c.y);
    ASSERT_TRUE(eventually([&] {
      app->Update();
      return fs::exists(calls);
    })) << c.what;
    EXPECT_TRUE(eventually([&] { return readFile(calls) == c.call + "\n"; }, std::chrono::seconds(2)))
        << c.what << ": " << readFile(calls);
  }
}
