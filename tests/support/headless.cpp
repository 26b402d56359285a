/*
 * Drives an App without a window: tests set its input fields, call Update and look at the result.
 * click and type draw first, so that input meets the current screen's layout.
 */
#include "support/headless.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

HeadlessApp::HeadlessApp(double k, bool allGames) : env_("XDG_CONFIG_HOME", config_.str().c_str()) {
  auto made = newApp(allGames);
  if (!made) throw std::runtime_error("newApp: " + made.error().message);
  app_ = std::move(*made);
  app_->win.scale = k;
  // Layout comes after the scale is set, so the canvas gets the scaled size.
  platform::Size s = app_->Layout(LW, LH);
  dst_ = std::make_unique<platform::Canvas>(s.w, s.h);
}

platform::Tick HeadlessApp::press(int x, int y, int64_t held) {
  app_->win.x = x;
  app_->win.y = y;
  app_->win.held = held;
  return app_->Update();
}

void HeadlessApp::click(int x, int y) {
  draw();
  // Takes unscaled coordinates: at k = 1.5, x = 100 is pressed at 150.
  press(static_cast<int>(x * app_->kit.k), static_cast<int>(y * app_->kit.k));
  app_->win.held = 0;
}

platform::Tick HeadlessApp::type(const std::vector<platform::Key>& keys) {
  draw();
  app_->win.keys = keys;
  auto tick = app_->Update();
  // Cleared so that the next Update does not get the same keys again.
  app_->win.keys.clear();
  return tick;
}

void atWork(App& app, bool running) {
  app.view.scr = scWork;
  auto live = app.live.lock();
  live->running = running;
  live->start = std::chrono::steady_clock::now() + std::chrono::hours(1);
}

bool HeadlessApp::registered(irect r) const {
  // All four edges must match; an overlapping area does not count.
  return std::ranges::any_of(app_->kit.nextHits, [r](const hit& h) {
    return h.r.minX == r.minX && h.r.minY == r.minY && h.r.maxX == r.maxX && h.r.maxY == r.maxY;
  });
}
