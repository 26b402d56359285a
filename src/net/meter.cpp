// Download figures. The rate is taken over a window of recent samples rather
// than since the start, so it follows a connection that speeds up or slows
// down, yet one bursty second does not make it jump.
#include "meter.hpp"

#include <algorithm>
#include <cmath>

#include "base/i18n.hpp"

namespace {
constexpr auto refresh = std::chrono::milliseconds(250);
constexpr auto window = std::chrono::seconds(3);
constexpr auto stalled = std::chrono::seconds(30);

double secondsOf(downloadMeter::clock::duration d) { return std::chrono::duration<double>(d).count(); }
}  // namespace

std::string byteText(int64_t n) {
  using i18n::fill, i18n::tr, i18n::decimal;
  // TRANSLATORS: sizes in decimal units: 1 kB is 1000 bytes.
  if (n < 1000) return fill(tr("{size} B"), {{"size", std::to_string(n)}});
  if (n < 1000 * 1000) return fill(tr("{size} kB"), {{"size", std::to_string(n / 1000)}});
  if (n < int64_t{1000} * 1000 * 1000) return fill(tr("{size} MB"), {{"size", decimal(static_cast<double>(n) / 1e6, 1)}});
  return fill(tr("{size} GB"), {{"size", decimal(static_cast<double>(n) / 1e9, 1)}});
}

std::string timeLeftText(int64_t s) {
  using i18n::fill, i18n::tr;
  const std::string h = std::to_string(s / 3600), min = std::to_string(s % 3600 / 60), sec = std::to_string(s % 60);
  // TRANSLATORS: a download's time left.
  if (s < 60) return fill(tr("{seconds} s"), {{"seconds", std::to_string(s)}});
  if (s < 3600) return fill(tr("{minutes} min {seconds} s"), {{"minutes", std::to_string(s / 60)}, {"seconds", sec}});
  return fill(tr("{hours} h {minutes} min"), {{"hours", h}, {"minutes", min}});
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

// One whole template for each shape of the line, so that a language can
// order its parts freely.
std::string downloadMeter::line() const {
  using i18n::tr;
  auto quiet = now_ - lastData_;
  bool sized = total_ > 0, silent = quiet >= stalled;
  double r = silent ? -1 : rate();
  bool ending = sized && r > 0 && got_ < total_;
  const char* text;
  if (got_ == 0 && !silent)
    text = tr("Downloading {repo}: waiting for the server");
  else if (silent)
    text = sized ? tr("Downloading {repo}: {got} of {total} ({percent} %), no data for {seconds} s")
                 : tr("Downloading {repo}: {got}, no data for {seconds} s");
  else if (r < 0)
    text = sized ? tr("Downloading {repo}: {got} of {total} ({percent} %)") : tr("Downloading {repo}: {got}");
  else if (ending)
    text = tr("Downloading {repo}: {got} of {total} ({percent} %) at {rate}/s, {left} left");
  else
    text = sized ? tr("Downloading {repo}: {got} of {total} ({percent} %) at {rate}/s")
                 : tr("Downloading {repo}: {got} at {rate}/s");
  return i18n::fill(
      text, {{"repo", repo_},
             {"got", byteText(got_)},
             {"total", sized ? byteText(total_) : ""},
             {"percent", std::to_string(static_cast<int>(fraction() * 100))},
             {"seconds", std::to_string(std::chrono::duration_cast<std::chrono::seconds>(quiet).count())},
             {"rate", r >= 0 ? byteText(std::llround(r)) : ""},
             {"left", ending ? timeLeftText(std::llround(std::ceil(static_cast<double>(total_ - got_) / r))) : ""}});
}
