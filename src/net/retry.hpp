// When a failed transfer is tried again and how long it waits first. Pure:
// the HTTP client applies it, the tests read it as a table.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/i18n.hpp"

namespace retry {
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int attempts = 5;          // in all, the first included
constexpr seconds longestAsked{60};  // a Retry-After beyond this is not waited for

// Whether an answer with this status may pass when asked again: a time-out,
// too many requests, or a server or gateway that failed for now.
bool mayPassStatus(long code);

// The wait before attempt `next` (2 for the first retry): 1, 2, 4, 8 s,
// plus jitter (0 to 1) times a quarter second, so that many players cut at
// once do not come back in step.
milliseconds backoff(int next, double jitter);

// The wait a Retry-After value asks for, in seconds or as an HTTP date
// ("Wed, 21 Oct 2015 07:28:00 GMT") read against now; nothing when it
// does not parse. A date in the past asks for no wait.
std::optional<seconds> retryAfter(std::string_view value, std::time_t now);

// Why the transfer waits, for the step line and the log.
enum class cause { connection, server };

// "Connection lost: trying again in 4 s (attempt 3 of 5)".
i18n::Words waitingText(cause why, milliseconds wait, int next);

// Sleeps for d unless stop is requested first; whether it slept it all.
using Sleep = std::function<bool(milliseconds d, std::stop_token stop)>;
bool sleepUnlessStopped(milliseconds d, std::stop_token stop);

// What a transfer tells its caller before it waits to try again.
struct Waiting {
  cause why;
  std::string failure;  // what went wrong, as the log says it: "Connection reset by peer"
  milliseconds wait;
  int next;  // the attempt to come, from 2
};
using Notice = std::function<void(const Waiting&)>;
}  // namespace retry
