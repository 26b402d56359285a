// The frame loop as the program sees it: the input state a driver fills
// before each tick, the three callbacks it makes, and the two drivers (the
// real window, and a headless one for tests and screenshots).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace platform {
class Canvas;

// The keys the program acts on; everything else arrives as text or not at all.
enum class KeyCode {
  tab, enter, space, escape, backspace, del, left, right, up, down, pageUp, pageDown, home, end,
  selectAll,  // Ctrl+A
  start,      // a game controller's Start (Menu, Options, +): the screen's main action
};

struct Key {
  KeyCode code;
  bool shift = false, ctrl = false;
  bool pad = false;  // made from a game controller's press: its directions move the focus on the screen
  bool operator==(const Key&) const = default;
};

// The game controller buttons the program acts on, named by where they
// sit: south is the lower face button (A on an Xbox pad, the cross on a
// PlayStation one, B on a Nintendo one), east the right one. The
// directions come from the D-pad or the left stick; a trigger counts once
// pulled past half-way.
enum class PadButton {
  up, down, left, right, south, east, leftShoulder, rightShoulder, leftTrigger, rightTrigger, start,
};

// How a pad labels its buttons.
enum class PadKind { xbox, playstation, nintendo };

// The window as the program sees it between ticks: the user's input as of
// the current tick, filled by the driver, and the two things the program
// asks of the window in return.
struct Window {
  bool closing = false;  // the user asked to close the window (its close button, Alt+F4)
  bool ending = false;   // the system asked the program to end (a termination signal, logout)
  std::vector<Key> keys; // keys pressed since the last tick, in order (repeats included)
  std::string text;      // UTF-8 text typed or pasted (Ctrl+V, the middle button) since the last tick
  std::vector<std::string> drops;  // files and folders dropped on the window since the last tick
  std::vector<PadButton> pad;  // game controller presses since the last tick, a held direction repeating
  PadKind padKind = PadKind::xbox;  // the kind of the pad pressed last
  int pads = 0;          // game controllers plugged in
  bool screenKeyboard = false;  // set by the program: text is wanted from a pad's user; the driver asks the system's on-screen keyboard each time it turns on
  double wheel = 0;      // vertical wheel steps since the last tick, away from the user positive
  int64_t held = 0;      // ticks the left button has been held; 1 on the tick it went down
  int x = 0, y = 0;      // cursor position in device pixels
  double scale = 1;      // device pixels per device-independent pixel
  bool focused = true;   // the window is in front, with the keyboard's focus
  bool raise = false;    // set by the program: bring the window to the front; the driver clears it
  int left = 0, top = 0; // the window's top-left corner on the screen, in device pixels
  void* taskbar = nullptr; // Windows: the window (an HWND) once its taskbar button exists; null before and elsewhere
  unsigned taskbarButtons = 0; // Windows: how many times the taskbar has made that button (again after Explorer restarts)
  bool hand = false;     // set by the program: show the pointing hand instead of the arrow
  std::string title;     // set by the program; the driver shows it when it changes
};

// Whether the loop goes on after an update.
enum class Tick { go, stop };

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

struct Callbacks {
  std::function<Tick()> update;
  std::function<void(Canvas&)> draw;
  // From the window's size in device-independent pixels to the surface's in device pixels.
  std::function<Size(int w, int h)> layout;
  // After an update: true when the picture cannot differ from the last one
  // drawn, and the draw is skipped. Without it every update is drawn.
  std::function<bool()> same = {};
  // Windows: answers the window's WM_GETOBJECT (the window, wParam, lParam)
  // on the UI thread; 0 leaves it to the window. Elsewhere never called.
  std::function<intptr_t(void* window, uintptr_t w, intptr_t l)> objectQuery = {};
  // Once, after the first frame is drawn and handed to the window system:
  // for what the first frame need not wait for.
  std::function<void()> shown = {};
};

struct WindowSettings {
  Size size;  // device-independent pixels
  int ticksPerSecond = 30;
  std::string id = {};  // the desktop entry's id: the window's class on X11, so a dock ties the two
};

// Opens the window and runs the loop until update returns Tick::stop: layout
// whenever the surface's size or scale changes, then update and one draw per
// tick at a steady rate, sleeping in between. The scale is the window
// system's, else the X desktop's Xft.dpi / 96 (lowered to what fits the
// display, as on a handheld's small screen), and TRELKIN_SCALE overrides
// both (scale.hpp); the window then has settings.size times the scale in
// device pixels. An error when the window cannot be opened (no display, for
// instance).
Result<> runWindow(const WindowSettings& settings, Window& win, const Callbacks& cb);

// The same loop without a display and without pacing: script (if any) sets
// the input before each tick; the window has settings.size at scale win.scale,
// or at the scale TRELKIN_SCALE asks for.
Result<> runHeadless(const WindowSettings& settings, Window& win, const Callbacks& cb,
                     const std::function<void(Window&)>& script = {});
}  // namespace platform
