// Telling the user that a run ended while the window was not in front.
// Linux: a desktop notification (org.freedesktop.Notifications on the
// session bus) whose click calls clicked. Windows: the UI thread's window
// flashes on the taskbar until it is activated. Quiet when neither can be
// done.
#pragma once

#include <functional>
#include <memory>
#include <string>

// A word as told. Linux waits for a click on its notification on a task of
// its own; a server may keep a notification until it is dismissed, so the
// wait ends when the window comes to the front (stopWaiting) or when the
// word is dropped.
struct Told {
  virtual ~Told() = default;
  virtual void stopWaiting() {}
};

// Call on the UI thread (Windows finds the window through it). clicked may
// run on any thread. earlier, when not null, is the word of an earlier run,
// whose notification the new one takes the place of (once the service has
// given the earlier one its id).
std::shared_ptr<Told> tellRunEnded(const std::string& app, const std::string& summary, std::function<void()> clicked,
                                   const std::shared_ptr<Told>& earlier = nullptr);
