// "Save a report" on the failure screen with a long run log: how long the
// window goes without drawing and how much memory the save takes.
//
// For each log size (20, 200 and 600 MB of setup-like output by default, or
// the sizes in MB given as arguments) a headless app on the failure screen
// gets the button pressed, then is driven tick by tick (Update, then Draw,
// as the window's loop does) until the message line says the report was
// saved. Figures per save:
//   frozen: the longest tick, the time the window could not draw;
//   total: from the press to the message;
//   peak: the peak resident size during the save over the size before it.
// Each size is saved three times; the medians are printed with the load
// average. xdg-open is replaced by a script that does nothing.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "base/sys.hpp"
#include "platform/canvas.hpp"
#include "procstatus.hpp"

namespace fs = std::filesystem;
using clock_ = std::chrono::steady_clock;

namespace {
// Everything the benchmark writes lives here and goes when it ends.
struct workFolder {
  fs::path root = fs::path(sys::tempDir()) / ("trelkin-report-bench-" + std::to_string(::getpid()));
  workFolder() { fs::create_directories(root / "bin"); }
  ~workFolder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// A run log of about mb megabytes of numbered compiler-like lines.
fs::path writeLog(const fs::path& folder, long mb) {
  fs::path log = folder / ("big-" + std::to_string(mb) + ".log");
  std::ofstream out(log, std::ios::binary);
  std::string block;
  for (long n = 0, written = 0; written < mb * 1000000; n++) {
    block += "[" + std::to_string(n % 412) + "/412] g++ -c -O2 src/module" + std::to_string(n) +
             ".cpp -o build/module" + std::to_string(n) + ".o\n";
    if (block.size() < (1 << 20)) continue;
    out << block;
    written += static_cast<long>(block.size());
    block.clear();
  }
  return log;
}

struct saveFigures {
  double frozenMs, totalMs, peakMB;
};

// One tick of the window's loop; its length in milliseconds.
double tick(App& app, platform::Canvas& dst) {
  auto begun = clock_::now();
  app.Update();
  app.Draw(dst);
  return std::chrono::duration<double, std::milli>(clock_::now() - begun).count();
}

bool saveEnded(const App& app) {
  return app.view.msg.starts_with("Report saved") || app.view.msg.starts_with("Couldn't save");
}

saveFigures pressSave(App& app, platform::Canvas& dst) {
  app.view.msg.clear();
  app.Draw(dst);
  std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak resident size
  long before = statusKB("VmRSS");
  auto begun = clock_::now();
  app.win.x = 460;
  app.win.y = 538;
  app.win.held = 1;
  double frozen = tick(app, dst);
  app.win.held = 0;
  while (!saveEnded(app)) frozen = std::max(frozen, tick(app, dst));
  double total = std::chrono::duration<double, std::milli>(clock_::now() - begun).count();
  if (!app.view.msg.starts_with("Report saved")) std::fprintf(stderr, "%s\n", app.view.msg.c_str());
  return {frozen, total, static_cast<double>(statusKB("VmHWM") - before) / 1024};
}

double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v[v.size() / 2];
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}
}  // namespace

int main(int argc, char** argv) {
  workFolder work;
  fs::path opener = work.root / "bin" / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\n";
  fs::permissions(opener, fs::perms::owner_all);
  setenv("PATH", (work.root / "bin").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (work.root / "config").c_str(), 1);

  auto made = newApp(false);
  if (!made) return std::fprintf(stderr, "newApp: %s\n", made.error().message.c_str()), 1;
  App& app = **made;
  app.win.scale = 1;
  platform::Size size = app.Layout(LW, LH);
  platform::Canvas dst(size.w, size.h);
  app.project.st.Root = (work.root / "root").string();
  app.view.scr = scFail;
  app.live.lock()->reason = i18n::said("The setup ended with exit code 2.");

  std::vector<long> sizes{20, 200, 600};
  if (argc > 1) sizes.assign({});
  for (int i = 1; i < argc; i++) sizes.push_back(std::atol(argv[i]));
  std::printf("load average before: %s\n", loadAverage().c_str());
  for (long mb : sizes) {
    app.logPath = writeLog(work.root, mb).string();
    std::vector<double> frozen, total, peak;
    for (int run = 0; run < 3; run++) {
      auto f = pressSave(app, dst);
      frozen.push_back(f.frozenMs);
      total.push_back(f.totalMs);
      peak.push_back(f.peakMB);
      fs::remove_all(fs::path(app.project.st.Root) / "logs");
    }
    std::printf("run log %4ld MB: frozen %8.1f ms, total %8.1f ms, peak +%7.1f MB (medians of 3; load %s)\n", mb,
                median(frozen), median(total), median(peak), loadAverage().c_str());
    std::fflush(stdout);
    fs::remove(app.logPath);
  }
  return 0;
}
