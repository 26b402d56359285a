// The execution state belongs to the thread that sets it, so it is set and
// cleared on the UI thread, where keepAwake is called and its result dropped.
// Only the system is kept awake (ES_SYSTEM_REQUIRED), not the display. The
// thread has one state for all its holds: it is cleared when the last hold
// goes, so a hold replaced by a newer one does not clear the newer one's.
#include <windows.h>

#include "awake.hpp"
#include "wincalls.hpp"

namespace {
int holds = 0;  // the UI thread's holds alive

struct WindowsAwake : Awake {
  ~WindowsAwake() override {
    if (--holds == 0) wincalls::table().setThreadExecutionState(ES_CONTINUOUS);
  }
};
}  // namespace

std::shared_ptr<Awake> keepAwake(const std::string&) {
  if (holds++ == 0) wincalls::table().setThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  return std::make_shared<WindowsAwake>();
}
