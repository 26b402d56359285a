// Which failures are tried again and how long each wait is.
#include "net/retry.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <thread>

#include "net/http.hpp"

using namespace std::chrono_literals;

namespace {
// The transport result is judged first and the status counts only when it is CURLE_OK: a reset
// after a 200 is tried again, a failed write after a 200 is not. Among the server errors 501 is
// the exception, since waiting won't make a server support the request.
TEST(Retry, OnlyFailuresThatMayPassAreTriedAgain) {
  struct {
    const char* what;
    int transport;
    long status;
    bool again;
  } cases[] = {
      {"refused", CURLE_COULDNT_CONNECT, 0, true},
      {"reset while sending", CURLE_SEND_ERROR, 0, true},
      {"reset while receiving", CURLE_RECV_ERROR, 200, true},
      {"cut with a length", CURLE_PARTIAL_FILE, 200, true},
      {"closed without an answer", CURLE_GOT_NOTHING, 0, true},
      {"time-out or no data", CURLE_OPERATION_TIMEDOUT, 0, true},
      {"HTTP/2 stream reset", CURLE_HTTP2_STREAM, 200, true},
      {"certificate", CURLE_PEER_FAILED_VERIFICATION, 0, false},
      {"TLS handshake", CURLE_SSL_CONNECT_ERROR, 0, false},
      {"refused by our own check", CURLE_ABORTED_BY_CALLBACK, 0, false},
      {"a write that failed (disk full)", CURLE_WRITE_ERROR, 200, false},
      {"no such host", CURLE_COULDNT_RESOLVE_HOST, 0, false},
      {"too many redirects", CURLE_TOO_MANY_REDIRECTS, 0, false},
      {"done", CURLE_OK, 200, false},
      {"request time-out", CURLE_OK, 408, true},
      {"too many requests", CURLE_OK, 429, true},
      {"server error", CURLE_OK, 500, true},
      {"bad gateway", CURLE_OK, 502, true},
      {"unavailable", CURLE_OK, 503, true},
      {"gateway time-out", CURLE_OK, 504, true},
      {"not implemented", CURLE_OK, 501, false},
      {"not found", CURLE_OK, 404, false},
      {"forbidden", CURLE_OK, 403, false},
      {"unauthorized", CURLE_OK, 401, false},
      {"gone", CURLE_OK, 410, false},
  };
  for (const auto& c : cases) EXPECT_EQ(http::mayPass(c.transport, c.status), c.again) << c.what;
}

// The number passed is the attempt about to start, so 2 stands for the first wait. Attempt 9 would
// wait 128 s by doubling alone and is held at 8 s. Jitter runs from 0 to 1 and is added after that
// cap, so the longest wait is 8.25 s.
TEST(Retry, WaitsDoubleFromOneSecondUpToEightWithAQuarterSecondOfJitter) {
  for (double jitter : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(jitter);
    auto extra = std::chrono::milliseconds(static_cast<int>(jitter * 250));
    EXPECT_EQ(retry::backoff(2, jitter), 1s + extra);
    EXPECT_EQ(retry::backoff(3, jitter), 2s + extra);
    EXPECT_EQ(retry::backoff(4, jitter), 4s + extra);
    EXPECT_EQ(retry::backoff(5, jitter), 8s + extra);
    EXPECT_EQ(retry::backoff(9, jitter), 8s + extra);
  }
}

// The current time is passed in, which keeps the date cases fixed: 07:28:30 less 07:28:00 gives 30
// s.
TEST(Retry, RetryAfterInSecondsOrAsADate) {
  const std::time_t now = 1445412480;  // Wed, 21 Oct 2015 07:28:00 GMT
  struct {
    const char* value;
    // No value means the header can't be used, which differs from 0 s, the result for "0" and for
    // a date already past.
    std::optional<std::chrono::seconds> wait;
  } cases[] = {
      {"3", 3s},
      {" 120 ", 120s},
      {"0", 0s},
      {"Wed, 21 Oct 2015 07:28:30 GMT", 30s},
      {"Wed, 21 Oct 2015 08:28:00 GMT", 3600s},
      {"Wed, 21 Oct 2015 07:00:00 GMT", 0s},  // already past
      {"Wed, 21 Oct 2015 07:28:30 CET", std::nullopt},
      {"Wed, 21 Foo 2015 07:28:30 GMT", std::nullopt},
      {"-5", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(retry::retryAfter(c.value, now), c.wait) << c.value;
}

// The wait is shown in whole seconds, 4200 ms as 4 s, and the attempt named is the coming one, as
// in backoff.
TEST(Retry, TheStepLineSaysWhyWhenAndWhichAttempt) {
  EXPECT_EQ(retry::waitingText(retry::cause::connection, 4200ms, 3).english,
            "Connection lost: trying again in 4 s (attempt 3 of 5)");
  EXPECT_EQ(retry::waitingText(retry::cause::server, 30s, 2).english,
            "The server is busy: trying again in 30 s (attempt 2 of 5)");
}

// False means stopped and true means the full time went by. The stop may come before or during the
// wait, and both must end it; a missed stop would hold the test for an hour.
TEST(Retry, AStopEndsTheWaitAtOnce) {
  std::stop_source stop;
  // Declared after the stop source, so it is joined before the source it refers to is destroyed.
  std::jthread stopper([&] { stop.request_stop(); });
  EXPECT_FALSE(retry::sleepUnlessStopped(std::chrono::hours(1), stop.get_token()));
  EXPECT_TRUE(retry::sleepUnlessStopped(1ms, std::stop_source().get_token()));
}
}  // namespace
