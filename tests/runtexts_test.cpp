// The run's texts in the player's language, from the tests' German
// catalogue: a failed run's reason is German on the failure screen and
// English in the diagnostic log; the step line's figures take the German
// decimal comma, and its retry wait is German on the screen, English in the
// run's log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/fatal.hpp"
#include "base/i18n.hpp"
#include "net/meter.hpp"
#include "net/retry.hpp"
#include "run/build.hpp"
#include "run/room.hpp"
#include "support/tempdir.hpp"

namespace {
using namespace std::chrono_literals;

// German for the test's length; English again after it.
struct German : testing::Test {
  void SetUp() override { ASSERT_TRUE(i18n::use(TRELKIN_TEST_CATALOGUES, {"de"})); }
  void TearDown() override { (void)i18n::use(TRELKIN_TEST_CATALOGUES, {}); }
};

TEST_F(German, aFailedRunsReasonOnTheScreenAndInTheLog) {
  TempDir config;
  ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());
  Locked<run::Live> live;
  live.lock()->running = true;
  run::finish(live, 3, nullptr, nearlyFullNote("/r", 5 << 20), [](int64_t, int64_t) {});
  const std::string english = "The setup ended with exit code 3. The disk is nearly full: only 5 MB are free in /r.";
  EXPECT_EQ(live.lock()->reason.shown,
            "Das Setup endete mit dem Exit-Code 3. Die Festplatte ist fast voll: In /r sind nur 5 MB frei.");
  EXPECT_EQ(live.lock()->reason.english, english);
  EXPECT_NE(readFile(logPath()).find("setup exit 3: " + english + "\n"), std::string::npos) << readFile(logPath());
}

TEST_F(German, theStepLinesFiguresAndRetryWait) {
  auto start = downloadMeter::clock::now();
  downloadMeter meter("acme/demo", start);
  for (int tenth = 1; tenth <= 40; tenth++) meter.update(start + tenth * 100ms, tenth * 310'000, 500'000'000);
  EXPECT_EQ(meter.line(), "acme/demo wird geladen: 12,4 MB von 500,0 MB (2 %) mit 3,1 MB/s, noch 2 Min. 38 s");
  EXPECT_EQ(byteText(999), "999 B") << "a text the catalogue lacks stays English";

  auto wait = retry::waitingText(retry::cause::connection, 4200ms, 3);
  EXPECT_EQ(wait.shown, "Verbindung unterbrochen: neuer Versuch in 4 s (Versuch 3 von 5)");
  EXPECT_EQ(wait.english, "Connection lost: trying again in 4 s (attempt 3 of 5)");
}
}  // namespace
