// Keyboard use of every screen but the picker: Tab and Shift+Tab move the
// focus through the registered hits in drawing order, Enter and Space press
// the focused one, Escape goes back or cancels. A pad's presses arrive here
// as keys too (ui/pad.cpp): its directions move the focus across the screen
// and its Start presses the screen's main action. The focus ring, drawn by the
// kit's focusRing, shows only once the keyboard has been used; a mouse press
// hides it again, so a mouse user's frame is the same as without any of this.
//
// The focus is an index into the hits of the last frame, not a pointer to a
// control: immediate-mode controls live for one frame. It is reset when the
// screen changes, and after a key that runs an action the rest of the tick's
// keys wait for the next tick, so that they meet the frame that action leads to.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/app.hpp"
#include "platform/canvas.hpp"
#include "ui/kit.hpp"
#include "ui/pad.hpp"

namespace {
using platform::Key;
using platform::KeyCode;

// The focus after Tab (forward) or Shift+Tab among n hits, wrapping round;
// from no focus, the first or the last.
int moved(int focus, int n, bool forward) {
  if (focus < 0 || focus >= n) return forward ? 0 : n - 1;
  return (focus + (forward ? 1 : n - 1)) % n;
}

// What the whole screen does with Escape: whether it did anything.
bool escape(App& app) {
  if (app.view.asking) {
    app.view.asking = false;  // keep building
    return true;
  }
  if (app.view.scr == scWork) {
    // Escape or a pad's B may be a reflex: a half-hour build is only stopped
    // after a question (the Cancel button says what it does).
    app.view.asking = app.view.askingToCancel = true;
    return true;
  }
  if (app.view.scr == scChoose) {
    app.view.scr = scStart;  // as its Back button
    return true;
  }
  return false;
}

// A pad's Start: the screen's main action, when it is on.
bool pressMain(App& app) {
  auto main = std::ranges::find_if(app.kit.hits, &hit::main);
  if (main == app.kit.hits.end()) return false;
  app.keys.focus = static_cast<int>(main - app.kit.hits.begin());
  main->fn();
  return true;
}

// Acts on one key; true when it ran an action (the hits are then stale).
bool press(App& app, Key key) {
  if (key.ctrl) return false;
  int n = static_cast<int>(app.kit.hits.size());
  switch (key.code) {
    case KeyCode::tab:
      if (n > 0) app.keys.focus = moved(app.keys.focus, n, !key.shift);
      return false;
    case KeyCode::enter:
    case KeyCode::space:
      if (app.keys.focus < 0 || app.keys.focus >= n) return false;
      app.kit.hits[static_cast<size_t>(app.keys.focus)].fn();
      return true;
    case KeyCode::escape: return escape(app);
    case KeyCode::left:
    case KeyCode::right:
    case KeyCode::up:
    case KeyCode::down:
      if (key.pad && n > 0) app.keys.focus = nearestControl(app.kit.hits, app.keys.focus, key.code);
      return false;
    case KeyCode::start: return pressMain(app);
    default: return false;
  }
}
}  // namespace

int App::focusOwner() const { return view.asking ? -1 : static_cast<int>(view.scr); }

void App::keyboard() {
  padKeys();
  win.keys.insert(win.keys.begin(), keys.waiting.begin(), keys.waiting.end());
  keys.waiting.clear();
  if (!win.keys.empty() || !win.text.empty()) keys.ring = true;
  if (view.scr == scPick && !view.asking) return pickKeys();
  if (view.typing && view.scr == scStart && !view.asking) return typeKeys();
  for (size_t i = 0; i < win.keys.size(); i++) {
    // Hits drawn for another screen, or made stale by an action: the rest
    // waits for the next frame.
    if (focusOwner() != keys.drawnFor) {
      keys.waiting.assign(win.keys.begin() + static_cast<std::ptrdiff_t>(i), win.keys.end());
      return;
    }
    if (focusOwner() != keys.focusOn) {
      keys.focusOn = focusOwner();
      keys.focus = -1;
    }
    if (!press(*this, win.keys[i])) continue;
    keys.waiting.assign(win.keys.begin() + static_cast<std::ptrdiff_t>(i) + 1, win.keys.end());
    return;
  }
}

void App::focusClicked(int index) {
  keys.ring = false;
  keys.padLast = false;
  keys.focusOn = focusOwner();
  keys.focus = index;
}

void App::focusRing(platform::Canvas& dst, double x, double y, double w, double h) {
  // Centred 3 pixels outside the control, following its corners of radius 8.
  constexpr double out = 3, stroke = 2, perQuarter = 8;
  double x0 = x - out, y0 = y - out, x1 = x + w + out, y1 = y + h + out;
  double r = std::min({8 + out, (x1 - x0) / 2, (y1 - y0) / 2});
  const std::pair<double, double> centres[] = {{x1 - r, y0 + r}, {x1 - r, y1 - r}, {x0 + r, y1 - r}, {x0 + r, y0 + r}};
  std::vector<std::pair<double, double>> outline;
  for (int c = 0; c < 4; c++)
    for (int i = 0; i <= perQuarter; i++) {
      double a = (c - 1 + i / perQuarter) * std::numbers::pi / 2;  // from straight up, clockwise
      outline.emplace_back(centres[c].first + r * std::cos(a), centres[c].second + r * std::sin(a));
    }
  for (size_t i = 0; i < outline.size(); i++) {
    auto [ax, ay] = outline[i];
    auto [bx, by] = outline[(i + 1) % outline.size()];
    line(dst, ax, ay, bx, by, stroke, ink);
  }
}

void App::drawFocus(platform::Canvas& dst) {
  keys.drawnFor = focusOwner();
  if (!keys.ring || keys.focus < 0 || keys.focus >= static_cast<int>(kit.nextHits.size()) ||
      keys.focusOn != keys.drawnFor)
    return;
  if (view.scr == scPick && !view.asking) return;  // the picker draws its own
  const irect& r = kit.nextHits[static_cast<size_t>(keys.focus)].r;
  // A hit rectangle stands where it shows; the ring is drawn like the screens draw.
  focusRing(dst, placed(r.minX, r.maxX - r.minX), r.minY, r.maxX - r.minX, r.maxY - r.minY);
}
