// The taskbar button's progress through ITaskbarList3, made once the
// button exists (the window layer hands the window over only after its
// "TaskbarButtonCreated" message). Normal with the share, indeterminate
// while it is unknown, the error state after a failure, none otherwise.
// A window that ended unseen already flashes (notify_windows.cpp), so
// urgent needs nothing here.
#include <windows.h>
#include <shobjidl.h>

#include "run/progress.hpp"
#include "dock.hpp"
#include "wincalls.hpp"

namespace {
uint32_t stateOf(Bar bar) {
  switch (bar) {
    case Bar::unknown: return TBPF_INDETERMINATE;
    case Bar::normal: return TBPF_NORMAL;
    case Bar::failed: return TBPF_ERROR;
    case Bar::none: break;
  }
  return TBPF_NOPROGRESS;
}

struct TaskbarButton : Dock {
  std::shared_ptr<void> list;  // made on the first state there is a button for

  void show(const Progress& p, void* window) override {
    if (!window) return;
    auto& calls = wincalls::table();
    if (!list) list = calls.taskbarList();
    if (!list) return;
    calls.setProgressState(list.get(), window, stateOf(p.bar));
    if (p.bar == Bar::normal || p.bar == Bar::failed) calls.setProgressValue(list.get(), window, p.percent, 100);
  }
};
}  // namespace

std::shared_ptr<Dock> openDock(const std::string&) { return std::make_shared<TaskbarButton>(); }
