// A game controller made by SDL's virtual joystick, for driving the pad
// layer without hardware: plugged in by the constructor, pulled out by the
// destructor (or pullOut), its buttons and axes set as a hand would.
#pragma once

#include <SDL.h>

#include <cstdint>

class VirtualPad {
 public:
  // A pad of the kind that the USB ids name (vendor, product).
  VirtualPad(uint16_t vendor, uint16_t product);
  ~VirtualPad();
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  void button(SDL_GameControllerButton b, bool down);
  void axis(SDL_GameControllerAxis a, int16_t value);
  void pullOut();

 private:
  SDL_Joystick* joystick_ = nullptr;
};

// USB ids of the three kinds.
inline constexpr uint16_t microsoft = 0x045e, xboxOne = 0x02ea;
inline constexpr uint16_t sony = 0x054c, dualShock4 = 0x05c4;
inline constexpr uint16_t nintendo = 0x057e, switchPro = 0x2009;
