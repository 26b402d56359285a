// What the build task shares with the UI thread: the run's progress and
// output as the screens show them, the handles that stop it, and the UI
// queue. It lives in a Locked, so every field is reached under the one lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/i18n.hpp"
#include "base/locked.hpp"

namespace term {
class Proc;
}

namespace run {
struct Live {
  std::deque<std::string> lines{""};  // the output as the screen shows it; never empty
  int64_t step = 0, steps = 0;        // from the last step line "[step/steps] stepText"
  std::string stepText;
  double fetched = -1;  // a download's share done; negative: unknown
  std::chrono::steady_clock::time_point start;
  std::shared_ptr<term::Proc> proc;  // the running setup, once it has started
  std::function<void()> stop;        // cancels the run's downloads
  bool running = false;              // a build task is active
  int64_t run = 0;                   // the number of the latest run started
  bool cancelled = false;
  i18n::Words reason;  // why the run failed: English for the logs, and as the screen shows it
  // The UI queue: functions the UI thread runs at the start of its next update.
  std::vector<std::function<void()>> later;
};
}  // namespace run
