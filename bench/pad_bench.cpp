// Idle CPU of the real window on the start screen, with one of SDL's
// virtual game controllers plugged in ("pad") or none ("none"): the
// program's share of one core over the given seconds, after three seconds
// of start-up. Needs a display; scripts/padcalm.sh runs it on a private
// Xvfb, three times each way, and prints the medians with the load.
// Usage: pad_bench pad|none [seconds]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "support/virtualpad.hpp"

namespace {
using clock_ = std::chrono::steady_clock;

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);  // every thread of the process, SDL's included
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
  bool withPad = argc > 1 && std::string(argv[1]) == "pad";
  double seconds = argc > 2 ? std::atof(argv[2]) : 20;
  auto config = std::filesystem::temp_directory_path() / "trelkin-pad-bench";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  std::unique_ptr<VirtualPad> pad;
  if (withPad) {
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    pad = std::make_unique<VirtualPad>(microsoft, xboxOne);
  }
  auto made = newApp(false);
  if (!made) {
    std::fprintf(stderr, "pad_bench: %s\n", made.error().message.c_str());
    return 1;
  }
  App& app = **made;
  auto cb = app.callbacks();
  auto start = clock_::now(), from = start + std::chrono::seconds(3);
  double cpuFrom = -1, share = 0;
  cb.update = [&] {
    auto now = clock_::now();
    if (cpuFrom < 0 && now >= from) cpuFrom = cpuSeconds();
    if (cpuFrom >= 0 && now - from >= std::chrono::duration<double>(seconds)) {
      share = 100 * (cpuSeconds() - cpuFrom) / std::chrono::duration<double>(now - from).count();
      return platform::Tick::stop;
    }
    return app.Update();
  };
  if (auto r = platform::runWindow({.size = {LW, LH}}, app.win, cb); !r) {
    std::fprintf(stderr, "pad_bench: %s\n", r.error().message.c_str());
    return 1;
  }
  std::printf("%s %.2f %d\n", withPad ? "pad" : "none", share, app.win.pads);
  std::fflush(stdout);
  std::filesystem::remove_all(config);
  std::_Exit(0);  // as the program ends: static destructors may not run under a task
}
