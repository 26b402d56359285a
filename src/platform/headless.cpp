// The loop without a display: for tests and for screenshots on a machine
// that has no desktop. It runs as fast as the callbacks allow, at the scale
// that TRELKIN_SCALE asks for, if any.
#include <cstdlib>
#include <utility>

#include "platform/frames.hpp"
#include "platform/scale.hpp"

namespace platform {
Result<> runHeadless(const WindowSettings& settings, Window& win, const Callbacks& cb,
                     const std::function<void(Window&)>& script) {
  if (auto k = scaleOverride(std::getenv("TRELKIN_SCALE"))) win.scale = *k;
  Frames frames(cb);
  std::vector<Box> changed;
  bool firstFrame = true;
  while (true) {
    win.keys.clear();  // like the real window: input lasts one tick
    win.text.clear();
    win.drops.clear();
    win.pad.clear();
    if (script) script(win);
    if (!frames.tick(frames.surface(settings.size, win.scale), changed)) return {};
    if (std::exchange(firstFrame, false) && cb.shown) cb.shown();
  }
}
}  // namespace platform
