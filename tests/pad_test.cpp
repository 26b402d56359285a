// Game controllers: SDL's virtual pads plugged in and pulled out while the
// headless app runs, their presses in the window record (a held direction
// repeating).
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/pad.hpp"
#include "support/headless.hpp"
#include "support/virtualpad.hpp"

namespace {
using namespace std::chrono_literals;
using platform::PadButton;
using platform::Pads;

// A headless app whose window reads the pads each tick, as the real one does.
class PadApp : public WithGame {
 protected:
  HeadlessApp app;
  Pads pads;
  Pads::clock::time_point now = Pads::clock::now();
  void SetUp() override {
    WithGame::SetUp();
    app->project.st.Game = game.str();
    ASSERT_TRUE(pads.start());
  }
  // One tick `after` the last: the pads read, then the update.
  std::vector<PadButton> tick(std::chrono::milliseconds after = 33ms) {
    now += after;
    app.draw();
    app->win.pad.clear();
    app->win.keys.clear();
    pads.poll(app->win, now);
    app->Update();
    return app->win.pad;
  }
};

using Presses = std::vector<PadButton>;

TEST_F(PadApp, aPadPluggedInMidScreenIsReadUntilPulledOut) {
  tick();
  EXPECT_EQ(app->win.pads, 0);
  {
    VirtualPad pad(sony, dualShock4);
    tick();
    EXPECT_EQ(app->win.pads, 1);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    EXPECT_EQ(tick(), (Presses{PadButton::south, PadButton::rightShoulder}));
    EXPECT_EQ(app->win.padKind, platform::PadKind::playstation);
    EXPECT_EQ(tick(), Presses{});  // held buttons other than directions press once
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
    EXPECT_EQ(tick(), Presses{PadButton::rightTrigger});
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 12000);  // not yet let go
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
    EXPECT_EQ(tick(), Presses{});
  }
  EXPECT_EQ(tick(), Presses{});
  EXPECT_EQ(app->win.pads, 0);
  VirtualPad again(microsoft, xboxOne);
  tick();
  EXPECT_EQ(app->win.pads, 1);
}

TEST_F(PadApp, aHeldDirectionRepeatsUntilLetGo) {
  VirtualPad pad(microsoft, xboxOne);
  tick();
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  EXPECT_EQ(tick(), Presses{PadButton::right});
  EXPECT_EQ(tick(Pads::firstRepeat - 1ms), Presses{});
  EXPECT_EQ(tick(1ms), Presses{PadButton::right});
  EXPECT_EQ(tick(Pads::repeatEvery), Presses{PadButton::right});
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 12000);  // between the marks: still held
  EXPECT_EQ(tick(Pads::repeatEvery), Presses{PadButton::right});
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  EXPECT_EQ(tick(), Presses{PadButton::up});
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  EXPECT_EQ(tick(Pads::firstRepeat), Presses{});
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  EXPECT_EQ(tick(), Presses{PadButton::down});
  EXPECT_EQ(tick(Pads::firstRepeat), Presses{PadButton::down});
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
  EXPECT_EQ(tick(Pads::firstRepeat), Presses{});
}

}  // namespace
