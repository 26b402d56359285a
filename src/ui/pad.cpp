// Game controller use of the screens. Each press becomes the key that does
// the same, so the keyboard's rules (what a screen does with Escape, keys
// waiting for the frame an action leads to, the focus ring, what readers
// are told of the focus) hold for the pad as well: A is Enter, B Escape,
// the shoulders Ctrl+Tab and Ctrl+Shift+Tab, the triggers Page Up and Page
// Down, Start the screen's main action, and the directions arrow keys that
// move the focus across the screen rather than in Tab order. While the pad
// is the last thing used, a line at the foot of the window shows the
// buttons that act on the screen, drawn as the pad labels them.
#include "ui/pad.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>

#include "app/app.hpp"
#include "base/i18n.hpp"
#include "platform/canvas.hpp"
#include "ui/kit.hpp"

namespace {
using platform::Key;
using platform::KeyCode;
using platform::PadButton;
using platform::PadKind;

Key padKey(PadButton b) {
  switch (b) {
    case PadButton::up: return {KeyCode::up, false, false, true};
    case PadButton::down: return {KeyCode::down, false, false, true};
    case PadButton::left: return {KeyCode::left, false, false, true};
    case PadButton::right: return {KeyCode::right, false, false, true};
    case PadButton::south: return {KeyCode::enter, false, false, true};
    case PadButton::east: return {KeyCode::escape, false, false, true};
    case PadButton::leftShoulder: return {KeyCode::tab, true, true, true};
    case PadButton::rightShoulder: return {KeyCode::tab, false, true, true};
    case PadButton::leftTrigger: return {KeyCode::pageUp, false, false, true};
    case PadButton::rightTrigger: return {KeyCode::pageDown, false, false, true};
    case PadButton::start: return {KeyCode::start, false, false, true};
  }
  return {KeyCode::start, false, false, true};
}

// How far b lies from a in a direction: the gap ahead, and the gap across
// (0 when the two overlap across the line of travel). Negative ahead: b is
// not wholly that way.
struct Distance {
  int ahead, across, offCentre;
};

Distance distance(const irect& a, const irect& b, KeyCode direction) {
  bool horizontal = direction == KeyCode::left || direction == KeyCode::right;
  int ahead = direction == KeyCode::right  ? b.minX - a.maxX
              : direction == KeyCode::left ? a.minX - b.maxX
              : direction == KeyCode::down ? b.minY - a.maxY
                                           : a.minY - b.maxY;
  auto [lo1, hi1, lo2, hi2] = horizontal ? std::tuple{a.minY, a.maxY, b.minY, b.maxY}
                                         : std::tuple{a.minX, a.maxX, b.minX, b.maxX};
  int across = std::max(0, std::max(lo1, lo2) - std::min(hi1, hi2));
  return {ahead, across, std::abs((lo1 + hi1) - (lo2 + hi2))};
}
}  // namespace

int nearestControl(const std::vector<hit>& hits, int from, KeyCode direction) {
  int n = static_cast<int>(hits.size());
  if (from < 0 || from >= n) return n > 0 ? 0 : -1;
  int best = from;
  std::pair<int, int> bestScore{std::numeric_limits<int>::max(), 0};
  for (int i = 0; i < n; i++) {
    if (i == from) continue;
    Distance d = distance(hits[static_cast<size_t>(from)].r, hits[static_cast<size_t>(i)].r, direction);
    if (d.ahead < 0) continue;
    std::pair score{d.ahead + 2 * d.across, d.offCentre};
    if (score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

std::string buttonName(PadButton b, PadKind kind) {
  auto byKind = [kind](const char* xbox, const char* playstation, const char* nintendo) {
    return std::string(kind == PadKind::xbox ? xbox : kind == PadKind::playstation ? playstation : nintendo);
  };
  switch (b) {
    case PadButton::south: return byKind("A", "Cross", "B");
    case PadButton::east: return byKind("B", "Circle", "A");
    case PadButton::leftShoulder: return byKind("LB", "L1", "L");
    case PadButton::rightShoulder: return byKind("RB", "R1", "R");
    case PadButton::leftTrigger: return byKind("LT", "L2", "ZL");
    case PadButton::rightTrigger: return byKind("RT", "R2", "ZR");
    case PadButton::start: return byKind("Menu", "Options", "+");
    default: return "";
  }
}

void App::padKeys() {
  if (!win.pad.empty()) keys.padLast = true;
  else if (!win.keys.empty() || !win.text.empty() || win.wheel != 0) keys.padLast = false;
  for (auto b : win.pad) win.keys.push_back(padKey(b));
  win.screenKeyboard = keys.padLast && view.typing && view.scr == scStart && !view.asking;
}

namespace {
constexpr double hintsY = 572;  // the centre of the hint line, at the foot of the window
constexpr double glyphSize = 11, hintSize = 12;
constexpr Color badge = lighten(edge, 26);

// The line shows while a pad is plugged in and was the last thing used.
bool hintsShow(const App& app) { return app.keys.padLast && app.win.pads > 0; }

// One hint: the buttons and what they do on this screen.
struct Hint {
  std::vector<PadButton> buttons;
  std::string does;
};

std::vector<Hint> hintsFor(const App& app) {
  bool picker = app.view.scr == scPick && !app.view.asking;
  if (picker) {
    // TRANSLATORS: a game pad's hint: the button that picks the focused game of the list.
    std::vector<Hint> out{{{PadButton::south}, i18n::tr("Pick")},
                          // TRANSLATORS: a game pad's hint: the shoulder buttons show another platform's games.
                          {{PadButton::leftShoulder, PadButton::rightShoulder}, i18n::tr("Platform")},
                          // TRANSLATORS: a game pad's hint: the triggers turn the games list a page on.
                          {{PadButton::leftTrigger, PadButton::rightTrigger}, i18n::tr("Page")}};
    // TRANSLATORS: a game pad's hint: the button that clears the games list's filter.
    if (!app.picker.filter.empty()) out.push_back({{PadButton::east}, i18n::tr("Clear")});
    return out;
  }
  if (app.view.typing && app.view.scr == scStart && !app.view.asking)
    // TRANSLATORS: the game pad's hints while a folder's path is typed: take it, or close the field.
    return {{{PadButton::south}, i18n::tr("Use this folder")}, {{PadButton::east}, i18n::tr("Close")}};
  // TRANSLATORS: a game pad's hint: the button that presses the focused control.
  std::vector<Hint> out{{{PadButton::south}, i18n::tr("Select")}};
  std::string back = app.view.asking           ? i18n::tr("Keep building")
                     : app.view.scr == scChoose ? i18n::tr("Back")
                     : app.view.scr == scWork   ? i18n::tr("Cancel")
                                                : "";
  if (!back.empty()) out.push_back({{PadButton::east}, back});
  if (!app.kit.mainLabel.empty()) out.push_back({{PadButton::start}, app.kit.mainLabel});
  return out;
}

bool isFace(PadButton b) { return b == PadButton::south || b == PadButton::east; }

// A PlayStation pad's face buttons are shapes, drawn (faceShape).
bool isShape(PadButton b, PadKind kind) { return isFace(b) && kind == PadKind::playstation; }

double glyphWidth(App& app, PadButton b, PadKind kind) {
  if (isFace(b)) return 16;
  return std::max(16.0, app.width(buttonName(b, kind), glyphSize, bold) + 12);
}

// A PlayStation pad's cross (south) or circle (east).
void faceShape(App& app, platform::Canvas& dst, PadButton b, double cx) {
  if (b == PadButton::south) {
    app.line(dst, cx - 4, hintsY - 4, cx + 4, hintsY + 4, 1.6, ink);
    app.line(dst, cx - 4, hintsY + 4, cx + 4, hintsY - 4, 1.6, ink);
    return;
  }
  app.circle(dst, cx, hintsY, 5, ink);
  app.circle(dst, cx, hintsY, 3.4, badge);
}

// A button as the pad shows it, its left edge at x.
void drawGlyph(App& app, platform::Canvas& dst, PadButton b, PadKind kind, double x) {
  double w = glyphWidth(app, b, kind);
  app.round(dst, x, hintsY - 8, w, 16, 8, badge);
  if (isShape(b, kind)) return faceShape(app, dst, b, x + w / 2);
  std::string name = buttonName(b, kind);
  double top = hintsY - 1.25 * glyphSize / 2;
  app.text(dst, name, x + (w - app.width(name, glyphSize, bold)) / 2, top, glyphSize, bold, ink);
}

double hintWidth(App& app, const Hint& h, PadKind kind) {
  double w = app.width(h.does, hintSize, regular) + 6;
  for (auto b : h.buttons) w += glyphWidth(app, b, kind) + 3;
  return w;
}
}  // namespace

std::vector<std::string> padHints(const App& app) {
  std::vector<std::string> out;
  if (!hintsShow(app)) return out;
  for (const auto& h : hintsFor(app)) {
    std::string line;
    for (auto b : h.buttons) line += buttonName(b, app.win.padKind) + " ";
    out.push_back(line + h.does);
  }
  return out;
}

void App::drawPadHints(platform::Canvas& dst) {
  if (!hintsShow(*this)) return;
  constexpr double gap = 18;
  auto hints = hintsFor(*this);
  double x = 864 + gap;
  for (const auto& h : hints) x -= hintWidth(*this, h, win.padKind) + gap;
  readers.muted++;  // the line is for the eye: a reader already names the controls it acts on
  for (const auto& h : hints) {
    for (auto b : h.buttons) {
      drawGlyph(*this, dst, b, win.padKind, x);
      x += glyphWidth(*this, b, win.padKind) + 3;
    }
    text(dst, h.does, x + 3, hintsY - 1.25 * hintSize / 2, hintSize, regular, dim);
    x += width(h.does, hintSize, regular) + 6 + gap;
  }
  readers.muted--;
}
