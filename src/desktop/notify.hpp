// Telling the user that a run ended while the window was not in front.
// Linux: a desktop notification (org.freedesktop.Notifications on the
// session bus) whose click calls clicked. Windows: the UI thread's window
// flashes on the taskbar until it is activated. Quiet when neither can be
// done.
#pragma once

#include <functional>
#include <string>

// Call on the UI thread (Windows finds the window through it). clicked may
// run on any thread.
void tellRunEnded(const std::string& app, const std::string& summary, std::function<void()> clicked);
