// Game controllers through SDL's game controller interface and its mapping
// database: pads plugged in are opened, pads pulled out are let go, and
// their presses become the Window's pad input, a held direction repeating.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include "platform/loop.hpp"

union SDL_Event;
struct _SDL_GameController;

namespace platform {
class Pads {
 public:
  using clock = std::chrono::steady_clock;
  // A held direction repeats after this long, then this often.
  static constexpr auto firstRepeat = std::chrono::milliseconds(400), repeatEvery = std::chrono::milliseconds(120);

  Pads() = default;
  ~Pads();
  Pads(const Pads&) = delete;
  Pads& operator=(const Pads&) = delete;

  // Starts SDL's game controller subsystem; the pads already plugged in then
  // arrive as plugged events. Buttons are reported by place, not by label.
  // False when it cannot start (the program then simply has no pads).
  bool start();
  // Takes e if it is a game controller's event (plugged, pulled out, a
  // button, an axis); whether it was one.
  bool take(const SDL_Event& e, Window& win);
  // Once a tick, after the events: the held direction's repeat, the count of pads.
  void tick(Window& win, clock::time_point now);
  // The headless loop's whole reading: SDL's events pumped, the pads' taken, then tick.
  void poll(Window& win, clock::time_point now);

 private:
  void press(Window& win, PadButton b);
  void release(PadButton b);
  void button(Window& win, uint8_t which, bool down);
  void axis(Window& win, uint8_t which, int16_t value);
  void stick(Window& win);

  bool started_ = false;
  std::map<int32_t, _SDL_GameController*> open_;  // by joystick instance id
  std::optional<PadButton> held_;  // the direction held, which repeats
  bool heldFresh_ = false;         // pressed this tick: its first repeat is not timed yet
  clock::time_point nextRepeat_;
  int16_t stickX_ = 0, stickY_ = 0;
  std::optional<PadButton> stickDir_;
  bool triggerDown_[2] = {false, false};
};
}  // namespace platform
