/*
 * Reduces a run's counters to one fraction, from which progressOf, once the stage has ruled out
 * failed and idle, takes its percentage.
 */
#include "progress.hpp"

#include <algorithm>
#include <cmath>

std::optional<double> runShare(int64_t step, int64_t steps, double fetched) {
  // Negative means unknown, so only the upper end needs a cap.
  if (fetched >= 0) return std::min(fetched, 1.0);
  // Also keeps the division below from a zero count.
  if (steps <= 0) return std::nullopt;
  // Step N is under way, so N - 1 are finished.
  return std::clamp(static_cast<double>(step - 1) / static_cast<double>(steps), 0.0, 1.0);
}

Progress progressOf(Stage stage, int64_t step, int64_t steps, double fetched, bool unseen) {
  if (stage == Stage::failed) return {.bar = Bar::failed, .percent = 100, .urgent = unseen};
  if (stage == Stage::idle) return {.bar = Bar::none, .percent = 0, .urgent = unseen};
  auto share = runShare(step, steps, fetched);
  if (!share) return {.bar = Bar::unknown, .percent = 0, .urgent = unseen};
  // Rounded to the nearest: step 2 of 3 gives 1/3, so 33.
  return {.bar = Bar::normal, .percent = static_cast<int>(std::lround(*share * 100)), .urgent = unseen};
}
