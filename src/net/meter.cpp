// Download figures. The rate is taken over a window of recent samples rather
// than since the start, so it follows a connection that speeds up or slows
// down, yet one bursty second does not make it jump.
#include "meter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr auto refresh = std::chrono::milliseconds(250);
constexpr auto window = std::chrono::seconds(3);
constexpr auto stalled = std::chrono::seconds(30);

double secondsOf(downloadMeter::clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string oneDecimal(double v, const char* unit) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, unit);
  return buf;
}
}  // namespace

std::string byteText(int64_t n) {
  if (n < 1000) return std::to_string(n) + " B";
  if (n < 1000 * 1000) return std::to_string(n / 1000) + " kB";
  if (n < int64_t{1000} * 1000 * 1000) return oneDecimal(static_cast<double>(n) / 1e6, "MB");
  return oneDecimal(static_cast<double>(n) / 1e9, "GB");
}

std::string timeLeftText(int64_t s) {
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
}

downloadMeter::downloadMeter(std::string repo, clock::time_point now)
    : repo_(std::move(repo)), now_(now), lastData_(now), lastShown_(now) {
  samples_.emplace_back(now, 0);
}

bool downloadMeter::update(clock::time_point now, int64_t got, int64_t total) {
  now_ = now;
  if (got != got_) lastData_ = now;
  if (got < got_) samples_.clear();  // the download started again: the old rate is void
  got_ = got;
  total_ = total;
  if (shown_ && now - lastShown_ < refresh) return false;
  shown_ = true;
  lastShown_ = now;
  samples_.emplace_back(now, got);
  while (samples_.size() > 2 && now - samples_[1].first >= window) samples_.pop_front();
  return true;
}

double downloadMeter::rate() const {
  if (samples_.empty()) return -1;
  const auto& [t0, b0] = samples_.front();
  const auto& [t1, b1] = samples_.back();
  if (t1 - t0 < std::chrono::seconds(1)) return -1;
  return static_cast<double>(b1 - b0) / secondsOf(t1 - t0);
}

double downloadMeter::fraction() const {
  if (total_ <= 0) return -1;
  return std::clamp(static_cast<double>(got_) / static_cast<double>(total_), 0.0, 1.0);
}

std::string downloadMeter::line() const {
  std::string s = "Downloading " + repo_ + ": ";
  auto quiet = now_ - lastData_;
  if (got_ == 0 && quiet < stalled) return s + "waiting for the server";
  s += total_ > 0 ? byteText(got_) + " of " + byteText(total_) + " (" +
                        std::to_string(static_cast<int>(fraction() * 100)) + " %)"
                  : byteText(got_);
  if (quiet >= stalled)
    return s + ", no data for " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(quiet).count()) +
           " s";
  double r = rate();
  if (r < 0) return s;
  s += " at " + byteText(std::llround(r)) + "/s";
  if (total_ > 0 && r > 0 && got_ < total_)
    s += ", " + timeLeftText(std::llround(std::ceil(static_cast<double>(total_ - got_) / r))) + " left";
  return s;
}
