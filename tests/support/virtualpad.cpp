/*
 * Attaches a virtual joystick to SDL and holds it open, so that its state can be set until it is
 * pulled out. SDL's joystick subsystem must be running first.
 */
#include "support/virtualpad.hpp"

#include <stdexcept>
#include <string>

VirtualPad::VirtualPad(uint16_t vendor, uint16_t product) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.vendor_id = vendor;
  desc.product_id = product;
  // One bit per button, all of them set: with 3 buttons it would be 0b111.
  desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.name = "Test pad";
  int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) throw std::runtime_error(std::string("virtual pad: ") + SDL_GetError());
  joystick_ = SDL_JoystickOpen(index);
  if (!joystick_) throw std::runtime_error(std::string("virtual pad: ") + SDL_GetError());
}

VirtualPad::~VirtualPad() { pullOut(); }

void VirtualPad::button(SDL_GameControllerButton b, bool down) {
  // SDL applies the new state at its next joystick update, not at once.
  SDL_JoystickSetVirtualButton(joystick_, b, down ? SDL_PRESSED : SDL_RELEASED);
}

void VirtualPad::axis(SDL_GameControllerAxis a, int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, a, value); }

void VirtualPad::pullOut() {
  if (!joystick_) return;
  // Read before closing, as detaching needs a device index and indexes shift when devices come and
  // go.
  SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
  SDL_JoystickClose(joystick_);
  // Makes a second call, such as the destructor's, do nothing.
  joystick_ = nullptr;
  for (int i = 0; i < SDL_NumJoysticks(); i++)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
}
