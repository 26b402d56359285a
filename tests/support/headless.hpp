// An App made by newApp for headless tests: its configuration folder lies
// in a temporary folder, its scale is k, and dst is a frame of the full
// window at that scale; and a fixture with a game folder for it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/app.hpp"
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
  // Draws a frame, then runs the next Update with these keys pressed.
  platform::Tick type(const std::vector<platform::Key>& keys);
  // Whether the last frame registered a hit with exactly the rectangle r.
  bool registered(irect r) const;

 private:
  TempDir config_;
  ScopedEnv env_;
  std::unique_ptr<App> app_;
  std::unique_ptr<platform::Canvas> dst_;
};

// The work screen of a build started an hour from now: its elapsed time
// stays "0s" while a test compares frames.
void atWork(App& app, bool running);

// A game folder for the embedded manifest (HARBOR.EXE and data/*.pak).
class WithGame : public ::testing::Test {
 protected:
  TempDir game;
  void SetUp() override {
    game.write("HARBOR.EXE", "");
    game.write("data/one.pak", "");
  }
};
