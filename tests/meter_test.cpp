// The download figures of the step line: bytes, rate, share and time left,
// with and without the length, in the first second and once stalled.
#include <gtest/gtest.h>

#include "net/meter.hpp"

namespace {
using namespace std::chrono_literals;
using clock_ = downloadMeter::clock;

TEST(Meter, unitsAndTimeLeft) {
  struct Case {
    int64_t n;
    std::string bytes, left;
  } cases[] = {
      {0, "0 B", "0 s"},
      {999, "999 B", "16 min 39 s"},
      {1000, "1 kB", "16 min 40 s"},
      {12'400'000, "12.4 MB", "3444 h 26 min"},
      {1'250'000'000, "1.2 GB", "347222 h 13 min"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(byteText(c.n), c.bytes) << c.n;
    EXPECT_EQ(timeLeftText(c.n), c.left) << c.n;
  }
}

// Feeds a steady 1 MB/s download, sampled every 100 ms, for the given time.
struct Download {
  clock_::time_point t0 = clock_::now(), t = t0;
  downloadMeter m{"acme/demo", t0};
  int64_t got = 0;
  void steady(std::chrono::milliseconds d, int64_t total, int64_t perTenth = 100'000) {
    for (auto end = t + d; t < end;) {
      t += 100ms;
      got += perTenth;
      m.update(t, got, total);
    }
  }
};

TEST(Meter, lines) {
  struct Case {
    const char* what;
    std::chrono::milliseconds steady;
    int64_t total;
    std::chrono::milliseconds quietAfter;
    std::string line;
    double fraction;
  } cases[] = {
      {"nothing yet", 0ms, 0, 0ms, "Downloading acme/demo: waiting for the server", -1},
      {"first second, no rate", 500ms, 0, 0ms, "Downloading acme/demo: 500 kB", -1},
      {"unknown length", 4000ms, 0, 0ms, "Downloading acme/demo: 4.0 MB at 1.0 MB/s", -1},
      {"known length", 4000ms, 10'000'000, 0ms, "Downloading acme/demo: 4.0 MB of 10.0 MB (40 %) at 1.0 MB/s, 6 s left",
       0.4},
      {"first second, known length", 300ms, 10'000'000, 0ms, "Downloading acme/demo: 300 kB of 10.0 MB (3 %)", 0.03},
      {"a quiet spell slows the rate", 4000ms, 0, 1500ms, "Downloading acme/demo: 4.0 MB at 500 kB/s", -1},
      {"stalled", 4000ms, 10'000'000, 30000ms, "Downloading acme/demo: 4.0 MB of 10.0 MB (40 %), no data for 30 s", 0.4},
      {"stalled longer", 4000ms, 0, 95000ms, "Downloading acme/demo: 4.0 MB, no data for 95 s", -1},
  };
  for (const auto& c : cases) {
    Download r;
    r.steady(c.steady, c.total);
    r.steady(c.quietAfter, c.total, 0);
    EXPECT_EQ(r.m.line(), c.line) << c.what;
    EXPECT_NEAR(r.m.fraction(), c.fraction, 1e-9) << c.what;
  }
}

TEST(Meter, refreshesAtMostFourTimesASecond) {
  Download r;
  int due = 0;
  for (int i = 1; i <= 100; i++) due += r.m.update(r.t0 + i * 10ms, i * 1000, 0);
  EXPECT_EQ(due, 4);  // at 10, 260, 510 and 760 ms
}

// A download tried again from its start: the bytes counted before are taken
// back, and the old pace says nothing of the new one.
TEST(Meter, aDownloadThatStartsAgainCountsFromZero) {
  Download r;
  r.steady(4s, 10'000'000);
  r.got = 0;
  r.steady(500ms, 10'000'000);
  EXPECT_EQ(r.m.line(), "Downloading acme/demo: 500 kB of 10.0 MB (5 %)");
  r.steady(1500ms, 10'000'000);
  EXPECT_EQ(r.m.line(), "Downloading acme/demo: 2.0 MB of 10.0 MB (20 %) at 1.0 MB/s, 8 s left");
}

TEST(Meter, rateFollowsTheLastSeconds) {
  Download r;
  r.steady(10s, 0, 500'000);  // 5 MB/s
  r.steady(4s, 0);            // then 1 MB/s: the old pace has left the window
  EXPECT_EQ(r.m.line(), "Downloading acme/demo: 54.0 MB at 1.0 MB/s");
}
}  // namespace
