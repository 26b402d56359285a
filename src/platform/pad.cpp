// Game controllers (pad.hpp).
#include "platform/pad.hpp"

#include <SDL.h>

#include <cstdlib>
#include <utility>

namespace platform {
namespace {
// The stick counts as pushed past this much of its travel, and as back
// once under the lower mark, so that a stick resting near the edge does
// not chatter; the triggers likewise.
constexpr int pushed = 16384, back = 8192;

// Buttons without a case here, such as X, Y or back, give nothing, and button() then drops them.
std::optional<PadButton> padButton(uint8_t b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::right;
    case SDL_CONTROLLER_BUTTON_A: return PadButton::south;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::east;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::leftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::rightShoulder;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::start;
    default: return std::nullopt;
  }
}

bool isDirection(PadButton b) {
  return b == PadButton::up || b == PadButton::down || b == PadButton::left || b == PadButton::right;
}

// A pad of a type not listed, an unknown one included, counts as xbox.
PadKind kindOf(SDL_GameController* c) {
  switch (SDL_GameControllerGetType(c)) {
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5: return PadKind::playstation;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return PadKind::nintendo;
    default: return PadKind::xbox;
  }
}

// The stick's direction: the axis pushed further, once past the mark.
std::optional<PadButton> stickDirection(int x, int y, bool wasPushed) {
  // A stick at 12000 stays pushed if it already was, since the mark is then 8192, but does not
  // become pushed from rest, where the mark is 16384.
  int mark = wasPushed ? back : pushed;
  if (std::abs(x) < mark && std::abs(y) < mark) return std::nullopt;
  // A tie goes to the horizontal axis: x = 20000, y = -20000 gives right.
  if (std::abs(x) >= std::abs(y)) return x < 0 ? PadButton::left : PadButton::right;
  return y < 0 ? PadButton::up : PadButton::down;
}
}  // namespace

Pads::~Pads() {
  for (auto& [id, c] : open_) SDL_GameControllerClose(c);
}

bool Pads::start() {
  if (started_) return true;
  // A Nintendo pad's south button is then the same button as an Xbox pad's A.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  return started_;
}

bool Pads::take(const SDL_Event& e, Window& win) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // For this event SDL's which is a device index, but later events name the pad by its
      // instance id. The map is therefore keyed by the id read from the opened pad.
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
        open_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto it = open_.find(e.cdevice.which); it != open_.end()) {
        SDL_GameControllerClose(it->second);
        open_.erase(it);
      }
      // With no pad left to release it, a held direction must not go on repeating.
      if (open_.empty()) held_.reset();
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (auto it = open_.find(e.cbutton.which); it != open_.end()) win.padKind = kindOf(it->second);
      button(win, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    case SDL_CONTROLLERAXISMOTION:
      if (auto it = open_.find(e.caxis.which); it != open_.end()) win.padKind = kindOf(it->second);
      axis(win, e.caxis.axis, e.caxis.value);
      return true;
    // The remaining events in the controller range, such as a remapping, count as taken although
    // nothing is done with them.
    default: return e.type >= SDL_CONTROLLERAXISMOTION && e.type <= SDL_CONTROLLERSENSORUPDATE;
  }
}

void Pads::tick(Window& win, clock::time_point now) {
  win.pads = static_cast<int>(open_.size());
  if (!held_) return;
  // press() has no clock, so the first tick after it only sets the timer. If that tick comes at
  // 1000 ms, repeats are due at 1400, then 1520, when ticks fall exactly then.
  if (std::exchange(heldFresh_, false)) {
    nextRepeat_ = now + firstRepeat;
  } else if (now >= nextRepeat_) {
    win.pad.push_back(*held_);
    // Counting from now, not from the time that was due, makes a late tick yield one repeat
    // instead of a burst.
    nextRepeat_ = now + repeatEvery;
  }
}

void Pads::poll(Window& win, clock::time_point now) {
  if (!started_) return;
  // SDL_PeepEvents does not gather new input itself, so pumping comes first. The range given to it
  // leaves other kinds of events in the queue.
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERSENSORUPDATE) > 0) take(e, win);
  tick(win, now);
}

void Pads::press(Window& win, PadButton b) {
  win.pad.push_back(b);
  if (!isDirection(b)) return;
  // All pads, sticks and direction buttons share this one slot, so the newest direction replaces
  // the one before and restarts the delay.
  held_ = b;
  heldFresh_ = true;
}

void Pads::release(PadButton b) {
  // Letting go of an older direction leaves a newer one repeating: press left, press right,
  // release left, and right is still held.
  if (held_ == b) held_.reset();
}

void Pads::button(Window& win, uint8_t which, bool down) {
  auto b = padButton(which);
  if (!b) return;
  if (down) press(win, *b);
  else release(*b);
}

void Pads::axis(Window& win, uint8_t which, int16_t value) {
  if (which == SDL_CONTROLLER_AXIS_LEFTX || which == SDL_CONTROLLER_AXIS_LEFTY) {
    (which == SDL_CONTROLLER_AXIS_LEFTX ? stickX_ : stickY_) = value;
    return stick(win);
  }
  if (which != SDL_CONTROLLER_AXIS_TRIGGERLEFT && which != SDL_CONTROLLER_AXIS_TRIGGERRIGHT) return;
  bool left = which == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
  // The remembered state turns a stream of axis values into single presses: 16384 presses, 10000
  // changes nothing, and 8191 lets the trigger press again.
  bool& down = triggerDown_[left ? 0 : 1];
  if (!down && value >= pushed) {
    down = true;
    win.pad.push_back(left ? PadButton::leftTrigger : PadButton::rightTrigger);
  } else if (down && value < back) {
    down = false;
  }
}

// A new direction of the stick presses it; back in the middle lets it go.
void Pads::stick(Window& win) {
  auto dir = stickDirection(stickX_, stickY_, stickDir_.has_value());
  // Movement within one direction stops here, so it neither presses again nor restarts the repeat
  // delay.
  if (dir == stickDir_) return;
  if (stickDir_) release(*stickDir_);
  stickDir_ = dir;
  if (dir) press(win, *dir);
}
}  // namespace platform
