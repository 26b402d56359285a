// A run's progress on the taskbar button (Windows: ITaskbarList3) or the
// dock entry (Linux: the launcher-entry signal that docks and task managers
// read, keyed by the desktop entry the package installs). Quiet when nobody
// can be told: no session bus, no taskbar.
#pragma once

#include <memory>
#include <string>

struct Progress;

struct Dock {
  virtual ~Dock() = default;
  // Shows p; call on the UI thread, and only when p or window changed.
  // window is the native window once its taskbar button exists (Windows),
  // else null.
  virtual void show(const Progress& p, void* window) = 0;
};

// The dock for the desktop entry whose id is desktopId (without ".desktop").
std::shared_ptr<Dock> openDock(const std::string& desktopId);
