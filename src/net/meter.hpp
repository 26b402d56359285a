// A download's figures for the work screen's step line: bytes so far, the
// rate smoothed over the last few seconds, and, when the server sent the
// length, the share done and the time left. Pure: the caller passes the clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

class downloadMeter {
 public:
  using clock = std::chrono::steady_clock;

  downloadMeter(std::string repo, clock::time_point now);

  // Takes the bytes received so far and the length (0: unknown). Returns
  // whether the step line is due for a refresh, at most four times a second.
  bool update(clock::time_point now, int64_t got, int64_t total);

  // "Downloading acme/demo: 12.4 of 40.0 MB (31 %) at 3.1 MB/s, 9 s left";
  // without the length only bytes and rate; "no data for 30 s" once nothing
  // has arrived for that long.
  std::string line() const;

  // The share done for the progress bar; negative while the length is unknown.
  double fraction() const;

 private:
  std::string repo_;
  clock::time_point now_, lastData_, lastShown_;
  int64_t got_ = 0, total_ = 0;
  bool shown_ = false;
  std::deque<std::pair<clock::time_point, int64_t>> samples_;  // the last few seconds

  double rate() const;  // bytes a second; negative before a second of samples
};

// "512 B", "12 kB", "12.4 MB", "1.2 GB" (decimal units).
std::string byteText(int64_t n);
// "9 s", "2 min 5 s", "1 h 4 min".
std::string timeLeftText(int64_t seconds);
