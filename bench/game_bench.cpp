// The cost of one game-folder check in a folder of 10,000 files: a literal
// requirement (one file status query) and a wildcard one (a folder listing,
// stopped at the first match; read whole when nothing matches).
// The references are bare listings of the same folder, the floor for any
// wildcard check. Then the start screen's whole frame, drawn once per
// update as the window does, with a small game folder and with the large
// one, the wildcard matching in neither: the screen keeps its answer for
// about a second, so the large folder should add next to nothing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/app.hpp"
#include "project/game.hpp"
#include "platform/canvas.hpp"
#include "base/names.hpp"
#include "base/sys.hpp"

namespace fs = std::filesystem;

namespace {
constexpr int fileCount = 10000;
constexpr double frameMicros = 1e6 / 30;

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("trelkin-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    char name[32];
    for (int i = 0; i < fileCount; ++i) {
      std::snprintf(name, sizeof name, "file%05d.dat", i);
      std::ofstream(d / name) << "x";
    }
    std::ofstream(d / "QUEST.EXE") << "x";
    return d;
  }();
  return dir;
}

void checkGame(benchmark::State& s, const char* requirement, bool want) {
  manifest m;
  m.Game.Files = {requirement};
  const std::string dir = utf8Path(folder());
  for (auto _ : s) {
    bool found = isGame(m, dir);
    benchmark::DoNotOptimize(found);
    if (found != want) s.SkipWithError("wrong answer");
  }
}

void literal(benchmark::State& s) { checkGame(s, "QUEST.EXE", true); }
// A check may stop at the first match; with none the whole folder is read.
void wildcard(benchmark::State& s) { checkGame(s, "*.exe", true); }
void wildcardNoMatch(benchmark::State& s) { checkGame(s, "*.iso", false); }

// References: listing the folder with the standard library's iterator, and
// with the system's calls that the check uses.
void fsListing(benchmark::State& s) {
  for (auto _ : s) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder())) n += !e.path().empty();
    benchmark::DoNotOptimize(n);
  }
}

void sysListing(benchmark::State& s) {
  const std::string dir = utf8Path(folder());
  for (auto _ : s) {
    int n = 0;
    forEachName(dir, [&](std::string_view name) {
      n += !name.empty();
      return false;
    });
    benchmark::DoNotOptimize(n);
  }
}

// A small folder that, like the large one, lacks the required file, so
// that both frames draw the same screen and differ only in the listing.
const fs::path& smallFolder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("trelkin-bench-small-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::ofstream(d / "readme.txt") << "x";
    return d;
  }();
  return dir;
}

void startFrame(benchmark::State& s, const fs::path& gameDir) {
  auto made = newApp(false);
  if (!made) {
    s.SkipWithError(made.error().message.c_str());
    return;
  }
  App& app = **made;
  app.view.scr = scStart;
  app.project.m.Game.Files = {"*.iso"};
  app.project.st.Game = utf8Path(gameDir);
  platform::Size size = app.Layout(LW, LH);
  platform::Canvas dst(size.w, size.h);
  for (auto _ : s) {
    app.kit.frame++;  // one draw per update, as in the window
    app.Draw(dst);
    benchmark::DoNotOptimize(dst.data());
  }
}

void startScreenSmallFolder(benchmark::State& s) { startFrame(s, smallFolder()); }
void startScreenLargeFolder(benchmark::State& s) { startFrame(s, folder()); }

// The machine may be busy: the median of five runs is the figure kept.
void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(literal)->Apply(configure);
BENCHMARK(wildcard)->Apply(configure);
BENCHMARK(wildcardNoMatch)->Apply(configure);
BENCHMARK(fsListing)->Apply(configure);
BENCHMARK(sysListing)->Apply(configure);
BENCHMARK(startScreenSmallFolder)->Apply(configure);
BENCHMARK(startScreenLargeFolder)->Apply(configure);

// Keeps each benchmark's median time per iteration, in microseconds.
class Collect : public benchmark::ConsoleReporter {
 public:
  Collect() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.aggregate_name == "median") {
        micros[r.run_name.function_name] = r.GetAdjustedRealTime();
        cpuMicros[r.run_name.function_name] = r.GetAdjustedCPUTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> micros, cpuMicros;
};
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  folder();
  Collect report;
  benchmark::RunSpecifiedBenchmarks(&report);
  auto& t = report.micros;
  if (t.size() == 7) {
    std::printf("\nisGame in a folder of %d files (medians):\n", fileCount);
    for (const char* name : {"literal", "wildcard", "wildcardNoMatch"})
      std::printf("  %-15s %9.2f us per check, 3 checks = %6.3f%% of a frame at 30/s\n", name, t[name],
                  300 * t[name] / frameMicros);
    std::printf("  wildcardNoMatch / std::filesystem listing = %.2f\n",
                t["wildcardNoMatch"] / t["fsListing"]);
    std::printf("  wildcardNoMatch / system-call listing     = %.2f\n",
                t["wildcardNoMatch"] / t["sysListing"]);
    // On a busy machine the CPU time tells the frame's own cost better.
    auto& c = report.cpuMicros;
    std::printf("start screen frame (medians, real / CPU), game not found:\n");
    std::printf("  folder of 1 file:      %9.2f / %9.2f us\n", t["startScreenSmallFolder"],
                c["startScreenSmallFolder"]);
    std::printf("  folder of %d files: %9.2f / %9.2f us (x%.2f / x%.2f)\n", fileCount, t["startScreenLargeFolder"],
                c["startScreenLargeFolder"], t["startScreenLargeFolder"] / t["startScreenSmallFolder"],
                c["startScreenLargeFolder"] / c["startScreenSmallFolder"]);
  }
  std::error_code ec;
  fs::remove_all(folder(), ec);
  fs::remove_all(smallFolder(), ec);
  benchmark::Shutdown();
}
