// The part of the loop both drivers share: the surface that follows the
// window's size and scale, and one tick (update, then one draw).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/canvas.hpp"
#include "platform/loop.hpp"

namespace platform {
class Frames {
 public:
  explicit Frames(const Callbacks& cb) : cb_(cb) {}

  // Lays out again when the window's size or scale changed since the last
  // call. The frame is drawn straight into the window's own pixels when
  // they are given and have the frame's size, which spares a copy of every
  // changed pixel; otherwise into an image of its own.
  Canvas& surface(Size window, double scale, Pixels into = {}) {
    if (!canvas_ || window != window_ || scale != scale_ || into != into_) {
      window_ = window;
      scale_ = scale;
      into_ = into;
      Size s = cb_.layout(window.w, window.h);
      bool wasBorrowed = std::exchange(borrowed_, into.data && into.w == s.w && into.h == s.h);
      if (borrowed_)
        canvas_ = std::make_unique<Canvas>(into);
      else if (!canvas_ || wasBorrowed || s.w != canvas_->width() || s.h != canvas_->height())
        canvas_ = std::make_unique<Canvas>(s.w, s.h);
      else
        canvas_->invalidate();  // the same size at another scale: nothing drawn before holds
      relaid_ = true;
    }
    return *canvas_;
  }

  // The next surface is a new one, drawn whole: the pixels the frame was
  // drawn into were replaced, perhaps at the same address.
  void forget() { canvas_.reset(); }

  // Drawing more often than updating shows nothing new, so at most one draw
  // follows each update, none when the program says the picture is the
  // same; the canvas paints only what changed, and changed says where
  // (nothing when the picture is the same). False when the update ended the
  // loop.
  bool tick(Canvas& canvas, std::vector<Box>& changed) {
    if (cb_.update() == Tick::stop) return false;
    changed.clear();
    if (!relaid_ && cb_.same && cb_.same()) return true;
    relaid_ = false;
    canvas.beginFrame();
    cb_.draw(canvas);
    changed = canvas.endFrame();
    return true;
  }

 private:
  const Callbacks& cb_;
  std::unique_ptr<Canvas> canvas_;
  Size window_;
  double scale_ = 0;
  Pixels into_;
  bool borrowed_ = false;  // the canvas draws into into_
  bool relaid_ = false;  // laid out since the last draw
};
}  // namespace platform
