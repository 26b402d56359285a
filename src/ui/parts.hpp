// The window's own parts of App, each a plain record the UI thread owns:
// what the screen shows, the drawing kit's state, keyboard focus, what
// assistive technologies read, screenshot mode and the redraw tracking.
// Also the small types they are made of.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "a11y/exporter.hpp"
#include "a11y/tree.hpp"
#include "base/color.hpp"
#include "base/i18n.hpp"
#include "platform/loop.hpp"
#include "project/folders.hpp"

namespace platform {
struct FontSource;
struct Face;
}  // namespace platform

enum screen : int64_t { scStart = 0, scWork = 1, scDone = 2, scFail = 3, scChoose = 4, scPick = 5 };

// An integer rectangle in logical pixels; maxima are exclusive.
struct irect {
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool empty() const { return minX >= maxX || minY >= maxY; }
  bool contains(int x, int y) const { return minX <= x && x < maxX && minY <= y && y < maxY; }
};

// A line of text being edited (ui/field.*): the text, and the caret and
// the selection's other end as byte offsets on character boundaries (equal
// when nothing is selected).
struct lineEdit {
  std::string text;
  size_t caret = 0, anchor = 0;
};

// The path field that the start screen shows in place of a card's text
// when no folder dialog can be shown.
struct pathEntry {
  lineEdit edit;
  folderFor what = folderFor::game;
};

// A clickable rectangle and the action run on the UI thread when it is clicked.
struct hit {
  irect r;
  std::function<void()> fn;
  bool main = false;  // the screen's main action, which a pad's Start presses
};

// The accent colour until a manifest gives another.
constexpr Color defaultAccent = rgb(0xd0342c);

namespace ui {

// What the window shows: the screen, its message line and the state of
// the screens' own controls.
struct View {
  Color accent = defaultAccent;
  screen scr = scStart;
  std::string msg;       // the message line at the foot of the window
  bool details = false;
  std::optional<pathEntry> typing;  // the start screen's path field, while it shows
  bool savingReport = false;        // a failure report is being made; its button is off meanwhile
  bool asking = false;              // a question shows over the screen: "Stop it and quit?"
  bool askingToCancel = false;      // ... or, when set, "Stop the build?"
  bool quitting = false;            // the loop ends at the next update
  // The last answer of App::gameFound, and what it was made for.
  struct gameCheck {
    std::string dir, how;
    std::vector<std::string> files;
    int64_t frame = -1;  // the update of the last check; -1 before any
    bool found = false;
  } seen;
};

// A text as drawn and the box it must stay in: its button's, or the
// window's. Listed only for the layout checks of the tests.
struct Inked {
  std::string text;
  irect box, room;
  bool button = false;  // a button's outline: no other text may cross it
};

// The drawing kit's state: the scale, the fonts, the frame count, and the
// clickable rectangles of the last frame and of the one being drawn.
struct KitState {
  double k = 1;
  std::map<std::pair<int, int>, std::shared_ptr<platform::Face>> faces;  // (size key, kind)
  std::array<std::shared_ptr<platform::FontSource>, 3> srcs;            // indexed by faceKind
  int64_t frame = 0;
  std::vector<hit> hits;
  std::vector<hit> nextHits;
  bool hover = false;
  irect clip;
  std::string mainLabel;  // the main action's label in the frame being drawn; empty when it is off
  std::vector<Inked>* inked = nullptr;  // when set, each text and button drawn is listed in it
  irect room;                           // the box the text drawn now must stay in; empty: the window
  // The language reads right to left: the layout is mirrored. The language
  // is chosen before the app is made and stays for its life.
  bool rightToLeft = i18n::rightToLeft();
  irect leftToRight;                    // while set, what is drawn inside this box keeps its order
};

// Keyboard focus. The focused control is an index into hits, which are in
// drawing order; -1 for none. It belongs to focusOn (a focusOwner() value)
// and is dropped when the screen changes.
struct Keys {
  int focus = -1;
  int focusOn = -1;
  int drawnFor = -2;                   // focusOwner() when the last frame was drawn
  bool ring = false;                   // the keyboard was used since the last mouse press
  bool padLast = false;                // a pad was used last, not a key or the mouse: its hints show
  std::vector<platform::Key> waiting;  // keys held back for the frame an action leads to
};

// What assistive technologies read: the kit records each control it draws
// into nextTree while a reader listens; Draw hands it to the exporter.
struct Readers {
  std::unique_ptr<a11y::Exporter> reader;  // null: no reader can be reached
  bool recording = false;                  // a reader listens: this frame's tree is recorded
  a11y::Tree tree, nextTree;               // the last frame's, and the one being drawn
  int muted = 0;                           // > 0: text drawn now belongs to a control recorded whole
  int holder = -1;                         // the dialog node that holds what is recorded now; -1: the window
};

// Screenshot mode: the folder the pictures go to (empty: off) and how far it is.
struct Shots {
  std::string shots;
  int64_t shotN = 0;       // pictures saved so far
  int64_t shotFrame = -1;  // the frame whose picture was saved last
};

// What the last frame drawn was drawn for, so the loop draws only frames
// that may differ (App::mayChange).
struct Redraw {
  struct drawnInput {
    int x = 0, y = 0;
    int64_t held = 0;
    double scale = 0;
    std::string tag;     // newTag
    int64_t frame = -1;  // the update it followed
  } drawn;
  bool queueRan = false;  // the UI queue ran since the last frame drawn
  bool undrawn = false;   // the last update was followed by no Draw
};

}  // namespace ui
