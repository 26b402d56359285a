/*
 * Turns a failed attempt into a decision, a delay and a message, leaving the retry loop to the
 * caller. Status codes, exponential steps and Retry-After values are handled by separate functions
 * that share no state. Only the final sleep blocks, and a stop request ends it early.
 */
#include "retry.hpp"

#include <charconv>
#include <cstdio>
#include <condition_variable>
#include <mutex>

#include "base/text.hpp"

namespace retry {
bool mayPassStatus(long code) {
  switch (code) {
    case 408: case 429: case 500: case 502: case 503: case 504: return true;
    default: return false;
  }
}

milliseconds backoff(int next, double jitter) {
  // Capping at three doublings holds the base at 8 s however large next gets; backoff(4, 0.5)
  // gives 4000 + 125 = 4125 ms.
  int doublings = next < 2 ? 0 : next - 2;
  return seconds(1) * (1 << std::min(doublings, 3)) + milliseconds(static_cast<int64_t>(jitter * 250));
}

namespace {
// An IMF-fixdate, the one form senders must use: "Sun, 06 Nov 1994 08:49:37 GMT".
std::optional<std::time_t> httpDate(std::string_view value) {
  std::tm when{};
  char monthName[4] = "", zone[4] = "";
  std::string text(value);
  if (std::sscanf(text.c_str(), "%*3s, %2d %3s %4d %2d:%2d:%2d %3s", &when.tm_mday, monthName, &when.tm_year,
                  &when.tm_hour, &when.tm_min, &when.tm_sec, zone) != 7 ||
      std::string_view(zone) != "GMT")
    return std::nullopt;
  constexpr std::string_view months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  auto at = months.find(monthName);
  // A match must start on a multiple of three, so "anF" is refused; "Nov" at 30 gives month 11.
  if (at == months.npos || at % 3) return std::nullopt;
  using namespace std::chrono;
  // tm_year holds the full year here, not years since 1900, so this tm must not go to mktime.
  auto day = sys_days(year(when.tm_year) / month(static_cast<unsigned>(at / 3 + 1)) / when.tm_mday);
  auto moment = day + hours(when.tm_hour) + minutes(when.tm_min) + seconds(when.tm_sec);
  return static_cast<std::time_t>(moment.time_since_epoch().count());
}
}  // namespace

std::optional<seconds> retryAfter(std::string_view value, std::time_t now) {
  value = trim(value);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // The number must fill the whole value; anything else is tried as a date.
  if (ec == std::errc() && end == value.data() + value.size() && n >= 0) return seconds(n);
  auto date = httpDate(value);
  if (!date) return std::nullopt;
  // longestAsked is not applied here, so callers must compare against it.
  return seconds(std::max<int64_t>(*date - now, 0));
}

i18n::Words waitingText(cause why, milliseconds wait, int next) {
  // Adding 500 ms rounds to the nearest second: 4125 ms shows as 4.
  const std::string whole = std::to_string(std::chrono::duration_cast<seconds>(wait + milliseconds(500)).count()),
                    attempt = std::to_string(next), last = std::to_string(attempts);
  std::initializer_list<i18n::Field> fields = {{"seconds", whole}, {"attempt", attempt}, {"attempts", last}};
  if (why == cause::connection)
    return i18n::said("Connection lost: trying again in {seconds} s (attempt {attempt} of {attempts})", fields);
  return i18n::said("The server is busy: trying again in {seconds} s (attempt {attempt} of {attempts})", fields);
}

bool sleepUnlessStopped(milliseconds d, std::stop_token stop) {
  std::mutex mu;
  std::condition_variable_any woken;
  std::unique_lock lock(mu);
  // The constant false predicate keeps spurious wakeups from ending the wait early.
  woken.wait_for(lock, stop, d, [] { return false; });
  return !stop.stop_requested();
}
}  // namespace retry
