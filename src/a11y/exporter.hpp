// The bridge from the window's tree (tree.hpp) to the system's assistive
// technologies. One exporter per system (atspi_posix.cpp: AT-SPI2 on the
// accessibility bus; uia_windows.cpp: UI Automation); App drives it from
// the frame loop on the UI thread, so the tree it answers from is always
// the last frame drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "a11y/tree.hpp"

namespace a11y {

// Where the window is on the screen: its top-left corner and size in
// device pixels, and device pixels per logical pixel of the tree's boxes.
struct Place {
  int left = 0, top = 0, width = 0, height = 0;
  double k = 1;
};

class Exporter {
 public:
  virtual ~Exporter() = default;
  // Takes in what arrived, without waiting: whether readers listen now,
  // their questions (answered from the tree last published) and the actions
  // they ask for, run here as a click runs them. True when the window must
  // draw afresh: a reader began listening, or an action ran.
  virtual bool pump() = 0;
  // Whether an assistive technology listens; while none does, no tree is
  // recorded and publish is not called.
  virtual bool listening() const = 0;
  // The frame's tree and the events that lead from the last one to it.
  virtual void publish(const Tree& tree, const std::vector<Event>& events, Place where) = 0;
  // The window system asks for the window's accessible object, on the UI
  // thread (Windows: WM_GETOBJECT's window and arguments). The answer to
  // return; 0 leaves the question to the window.
  virtual intptr_t answer(void* /*window*/, uintptr_t /*w*/, intptr_t /*l*/) { return 0; }
};

// This system's exporter; null where no reader can be reached (no session bus).
std::unique_ptr<Exporter> newExporter();

}  // namespace a11y
