// Time to draw one whole frame with a busy screen: the frame with its update
// button and a long message line, and a body of cards, buttons, wrapped
// text and a panel of output lines, at scale 1 and 2 (frame); and a full
// output panel alone, 40 lines of plain ASCII setup output each fitted and
// drawn (output40), the cost that text shaping must not raise; and one
// frame of the work screen with its details shown while a setup prints
// 1,000 lines a second, 33 new lines a frame, painted where it changed as
// the window does (streaming).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/app.hpp"
#include "platform/canvas.hpp"
#include "run/output.hpp"
#include "ui/kit.hpp"

namespace {
const char* note =
    "Point the installer at the folder of your game CD or at a full installation. The first build "
    "downloads a compiler and takes about half an hour; later builds reuse what the first one made.";

// A body as busy as the fullest screen: two cards, a wrapped note, a path
// shortened to its width, ten lines of output and three buttons.
void busyBody(App& app, platform::Canvas& dst) {
  app.card(dst, 120, 120, "YOUR GAME");
  app.dot(dst, 64, 170, good);
  app.text(dst, app.fit("/home/someone/.local/share/Steam/steamapps/common/Harbor Lights/with/a/long/path", 13,
                        mono, 700),
           80, 162, 13, mono, ink);
  double y = 190;
  for (auto& l : app.wrap(note, 14, regular, 780)) {
    app.text(dst, l, 56, y, 14, regular, dim);
    y += 20;
  }
  app.card(dst, 256, 220, "OUTPUT");
  for (int i = 0; i < 10; i++)
    app.text(dst, "[" + std::to_string(i + 1) + "/11] Compiling module " + std::to_string(i * 37) + " of 412", 56,
             282 + i * 19, 12, mono, dim);
  app.button(dst, 36, 490, 300, 50, "Build my trelkin", true, true, [] {});
  app.button(dst, 350, 490, 200, 50, "Choose what to build", false, true, [] {});
  app.button(dst, 564, 490, 140, 50, "Cancel", false, false, [] {});
}

// 40 lines of a setup's plain ASCII output, each shortened to the panel's
// width and drawn in mono 12 as the output panel draws its lines.
void outputPanel(App& app, platform::Canvas& dst) {
  for (int i = 0; i < 40; i++) {
    std::string line = "  [" + std::to_string(i % 11 + 1) + "/11] cl /c /O2 src/module" + std::to_string(i * 37) +
                       ".cpp -Fo build/obj/module" + std::to_string(i * 37) + ".obj (warning C4244 suppressed)";
    app.text(dst, app.fit(line, 12, mono, 796), 52, 110 + i * 11, 12, mono, dim);
  }
}

// The frame is drawn under the body on every iteration when whole is set,
// else once before timing starts, so that the body's cost stands alone.
void run(benchmark::State& s, void (*body)(App&, platform::Canvas&), bool whole) {
  double k = static_cast<double>(s.range(0));
  auto made = newApp(false);
  if (!made) {
    s.SkipWithError(made.error().message.c_str());
    return;
  }
  App& app = **made;
  app.win.scale = k;
  platform::Size size = app.Layout(LW, LH);
  platform::Canvas dst(size.w, size.h);
  app.newTag = "v9.9.9";
  app.view.msg = "Could not start it: " + std::string(300, 'x');
  app.win.x = static_cast<int>(400 * k);
  app.win.y = static_cast<int>(510 * k);
  if (!whole) app.Draw(dst);
  for (auto _ : s) {
    if (whole) app.Draw(dst);
    body(app, dst);
    benchmark::DoNotOptimize(dst.data());
  }
  s.counters["pixels"] = static_cast<double>(size.w) * size.h;
}
void streaming(benchmark::State& s) {
  auto made = newApp(false);
  if (!made) {
    s.SkipWithError(made.error().message.c_str());
    return;
  }
  App& app = **made;
  app.win.scale = static_cast<double>(s.range(0));
  platform::Size size = app.Layout(LW, LH);
  platform::Canvas dst(size.w, size.h);
  app.view.scr = scWork;
  app.view.details = true;
  app.live.lock()->start = std::chrono::steady_clock::now();
  int n = 0;
  for (auto _ : s) {
    std::string text;
    for (int i = 0; i < 33; i++, n++) {
      text += "[" + std::to_string(n) + "/36000] Building C object src/unit" + std::to_string(n) + ".c.o (-O2 -g)\n";
      if (n % 50 == 0) text += "src/unit" + std::to_string(n) + ".c:12:5: \u8b66\u544a\uff1a\u672a\u4f7f\u7528\n";
    }
    run::out(app.live, text + "progress " + std::to_string(n / 360) + "%\r", nullptr);
    app.kit.frame++;
    dst.beginFrame();
    app.Draw(dst);
    benchmark::DoNotOptimize(dst.endFrame());
  }
}

void frame(benchmark::State& s) { run(s, busyBody, true); }
void output40(benchmark::State& s) { run(s, outputPanel, false); }
BENCHMARK(output40)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(streaming)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(frame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
}  // namespace

BENCHMARK_MAIN();
