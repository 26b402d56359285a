// What a run does for someone who walked away from it: the computer kept
// awake from the run's start to its end, its progress on the taskbar or
// dock, and a word when it ends while the window is not in front (never
// for a cancel, which the user just did). Each of them belongs to one run;
// the caller drops the end of a run taken after the next one started.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "run/progress.hpp"

struct Awake;
struct Dock;
struct Told;

struct walkAway {
  std::shared_ptr<Awake> awake;  // held from runStarts to runEnds
  std::shared_ptr<Told> told;    // the last run end told, replaced by the next
  bool unseen = false;           // a run ended behind other windows, and the window has not been in front since
  std::shared_ptr<Dock> dock;    // opened with the first change to show
  Progress docked;               // what the dock was last given
  unsigned dockedButtons = 0;    // the taskbar button it went to (none yet, or one Explorer made again)

  // At the start of a run of the project titled title: the computer is kept awake.
  void runStarts(const std::string& title);
  // At the end of a run: the hold is given back; summary, when not empty,
  // is told (the window is not in front), and a click on it calls raise.
  void runEnds(const std::string& title, const std::string& summary, std::function<void()> raise);
  // The window is in front: the ended run has been seen.
  void inFront();
  // Passes p on to the taskbar or dock when it changed, or the taskbar
  // made its button again (buttons counts them; taskbar is the native window).
  void show(const Progress& p, void* taskbar, unsigned buttons);
};
