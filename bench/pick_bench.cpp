// The picker's two recurring costs with the embedded catalog: one whole frame
// of the picker (tabs recounted, every visible row shortened to its width,
// at scale 1 and 2, with and without a filter typed; the filter alone), and
// showing the picker, which reads every row's state
// file (all present here, as after building every project).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "app/app.hpp"
#include "platform/canvas.hpp"
#include "base/sys.hpp"

namespace {
std::unique_ptr<App> picker(benchmark::State& s) {
  auto made = newApp(true);
  if (!made) {
    s.SkipWithError(made.error().message.c_str());
    return nullptr;
  }
  return std::move(*made);
}

void pickerFrame(benchmark::State& s, const std::string& filter) {
  auto app = picker(s);
  if (!app) return;
  double k = static_cast<double>(s.range(0));
  app->win.scale = k;
  platform::Size size = app->Layout(LW, LH);
  platform::Canvas dst(size.w, size.h);
  app->picker.scroll = 300;  // a row half out at each end
  app->picker.filter = filter;
  for (auto _ : s) {
    app->Draw(dst);
    benchmark::DoNotOptimize(dst.data());
  }
}
// Without a filter, and with one that most titles hold (every title folded
// once for the list and once for the tabs' counts).
BENCHMARK_CAPTURE(pickerFrame, unfiltered, std::string())
    ->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(pickerFrame, filtered, std::string("e"))
    ->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The filter alone: every title of the catalog folded and searched.
void filterRows(benchmark::State& s) {
  auto app = picker(s);
  if (!app) return;
  for (auto _ : s) benchmark::DoNotOptimize(shownRows(*app->picker.games, "", "sk\u00e4r"));
}
BENCHMARK(filterRows)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

void showPicker(benchmark::State& s) {
  auto config = std::filesystem::temp_directory_path() / "trelkin-pick-bench";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  auto app = picker(s);
  if (!app) return;
  std::filesystem::create_directories(config / "trelkin-launcher");
  for (const auto& e : *app->picker.games) {
    manifest project;
    project.Repo = e.Repo;
    auto file = stPathIn(config.string(), project.name());
    (void)sys::writeFileAtomic(file, R"({"root":"/home/someone/trelkin","game":"/games/x","built":"v1.0.0","picked":null})");
  }
  for (auto _ : s) app->toPicker();
  std::filesystem::remove_all(config);
}
BENCHMARK(showPicker)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
}  // namespace

BENCHMARK_MAIN();
