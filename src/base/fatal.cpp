/*
 * Turns a failure into a log entry and the end of the process. An exception leaving the function
 * run by guard passes through panic, which logs it with the stack, and then fatal, which logs
 * again, prints, shows the box and exits. The time-stamp helpers derive the zone offset by
 * comparing the local and UTC readings of one instant.
 */
#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include "i18n.hpp"
#include "sys.hpp"

std::string logPath() {
  std::string base = sys::configDir();
  if (base.empty()) base = sys::tempDir();
  std::string dir = joinPath(base, "trelkin-launcher");
  (void)sys::makeDirs(dir);
  return joinPath(dir, "launcher.log");
}

namespace {
// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at the end: January and February belong to
  // the year before.
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era 4 gives 584388 and doe is 135080; less 719468 that is day 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

long long secondsOf(const std::tm& t) {
  return daysFromCivil(t.tm_year + 1900LL, t.tm_mon + 1, t.tm_mday) * 86400 + t.tm_hour * 3600LL +
         t.tm_min * 60LL + t.tm_sec;
}

bool toLocal(std::time_t when, std::tm& out) {
#ifdef _WIN32
  return localtime_s(&out, &when) == 0;
#else
  return localtime_r(&when, &out) != nullptr;
#endif
}

bool toUTC(std::time_t when, std::tm& out) {
#ifdef _WIN32
  return gmtime_s(&out, &when) == 0;
#else
  return gmtime_r(&when, &out) != nullptr;
#endif
}
}  // namespace

std::string rfc3339(std::time_t when) {
  std::tm local{}, utc{};
  if (!toLocal(when, local) || !toUTC(when, utc)) return "0000-00-00T00:00:00Z";
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  // Whole dates are subtracted, so the offset holds across midnight: 09:26:53 against 08:26:53
  // gives 60 minutes.
  long long offset = (secondsOf(local) - secondsOf(utc)) / 60;
  if (offset == 0) return std::string(stamp) + "Z";
  char zone[40];
  // The sign is written apart, so -210 becomes "-03:30".
  long long a = offset < 0 ? -offset : offset;
  std::snprintf(zone, sizeof zone, "%c%02lld:%02lld", offset < 0 ? '-' : '+', a / 60, a % 60);
  return std::string(stamp) + zone;
}

void note(const std::string& message) {
  std::string entry = rfc3339(std::time(nullptr)) + " " + message + "\n";
  (void)sys::appendFile(logPath(), entry);
}

namespace {
std::function<void(const std::string&)> alertBox;
}  // namespace

void setAlert(std::function<void(const std::string&)> show) { alertBox = std::move(show); }

void fatal(const Error& err) {
  note("stopped: " + err.message);
  std::fputs((err.message + "\n").c_str(), stderr);
  // Flushed here because std::_Exit need not flush open streams.
  std::fflush(stderr);
  // TRANSLATORS: the error box shown as the program stops; {reason} says why, {log} is the log file's path.
  auto box = i18n::tr("The installer stopped: {reason}\n\nDetails: {log}");
  if (alertBox) alertBox(i18n::fill(box, {{"reason", err.message}, {"log", logPath()}}));
  std::_Exit(1);
}

namespace {
[[noreturn]] void panic(const std::string& value) {
  note("panic: " + value + "\n" + stackTrace());
  fatal(Error(value));
}
}  // namespace

void guard(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    panic(e.what());
  } catch (...) {
    panic("unknown exception");
  }
}

void go(std::function<void()> fn) {
  // The thread owns fn, since the caller's copy may be gone before it runs.
  std::thread([fn = std::move(fn)] { guard(fn); }).detach();
}
