// An App made by newApp for headless tests: its configuration folder lies
// in a temporary folder, its scale is k, and dst is a frame of the full
// window at that scale.
#pragma once

#include <memory>

#include "app.hpp"
#include "platform/canvas.hpp"
#include "support/tempdir.hpp"

class HeadlessApp {
 public:
  explicit HeadlessApp(double k = 1, bool allGames = false);
  App* operator->() { return app_.get(); }
  App& operator*() { return *app_; }
  platform::Canvas& dst() { return *dst_; }
  void draw() { app_->Draw(*dst_); }
  // Runs Update with the left button held for `held` ticks at device pixel (x, y).
  platform::Tick press(int x, int y, int64_t held = 1);
  // Draws a frame, then clicks at logical pixel (x, y) in the next Update
  // and lets go of the button.
  void click(int x, int y);
  // Whether the last frame registered a hit with exactly the rectangle r.
  bool registered(irect r) const;

 private:
  TempDir config_;
  ScopedEnv env_;
  std::unique_ptr<App> app_;
  std::unique_ptr<platform::Canvas> dst_;
};
