// Keeping the computer awake while a build runs: the system must not
// suspend, the display may still dim and lock. Linux asks the desktop
// portal's Inhibit (suspend), else logind's Inhibit on the system bus
// ("sleep:idle", mode "block", its descriptor held); Windows sets the UI
// thread's execution state. Nothing stops a build when none of them can be
// asked.
#pragma once

#include <memory>
#include <string>

// What keepAwake took; dropping the last reference gives it back.
struct Awake {
  virtual ~Awake() = default;
};

// Keeps the computer awake until the result dies, with why as the reason
// the system shows ("Building Harbor Lights"). Call it, and drop the result,
// on the UI thread: Windows keeps the state per thread. When the program
// ends first, the system gives the hold back with the process.
std::shared_ptr<Awake> keepAwake(const std::string& why);
