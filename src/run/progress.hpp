// How far a run has come, as one fraction that the work screen's bar and the
// taskbar or dock share, and what the taskbar or dock shows of the run.
#pragma once

#include <cstdint>
#include <optional>

// The run's share done, 0 to 1: a download's share while its length is
// known (fetched >= 0), else the finished steps once the setup has counted
// them (steps > 0); nullopt while neither is known.
std::optional<double> runShare(int64_t step, int64_t steps, double fetched);

// What the taskbar button or the dock entry shows.
enum class Bar { none, unknown, normal, failed };
struct Progress {
  Bar bar = Bar::none;
  // Whole per cents: no taskbar or dock draws finer, so a finer change is
  // never sent (a streaming build would otherwise signal every frame).
  int percent = 0;
  // A run ended while the window was not in front, and it has not been
  // in front since.
  bool urgent = false;
  bool operator==(const Progress&) const = default;
};

// Where the program stands: nothing to show, a run on the work screen, or
// the failure screen after one.
enum class Stage { idle, working, failed };

// The taskbar's or dock's view: while working, normal with the share or
// unknown without one; after a failure, failed and full, so that its
// colour shows however early the run stopped; else none.
Progress progressOf(Stage stage, int64_t step, int64_t steps, double fetched, bool unseen);
