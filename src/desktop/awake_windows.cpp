// The execution state belongs to the thread that sets it, so it is set and
// cleared on the UI thread, where keepAwake is called and its result dropped.
// Only the system is kept awake (ES_SYSTEM_REQUIRED), not the display.
#include <windows.h>

#include "awake.hpp"
#include "wincalls.hpp"

namespace {
struct WindowsAwake : Awake {
  ~WindowsAwake() override { wincalls::table().setThreadExecutionState(ES_CONTINUOUS); }
};
}  // namespace

std::shared_ptr<Awake> keepAwake(const std::string&) {
  wincalls::table().setThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  return std::make_shared<WindowsAwake>();
}
