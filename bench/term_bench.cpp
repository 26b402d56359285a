// The cost of the build output path: 200 MB of chatty setup output (text,
// colour sequences, progress counters, step lines) sent through a pseudo
// terminal into Read, the Cleaner and out with a log file, against plain cat
// of the same bytes through a pseudo terminal into /dev/null, in the same
// run. Prints the ratio of the two times and the memory held meanwhile.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app.hpp"
#include "output.hpp"
#include "term/clean.hpp"
#include "term/term.hpp"

namespace {

constexpr size_t totalBytes = size_t{200} << 20;

// One block of typical setup output; repeated to make the input.
std::string sampleBlock() {
  std::string b;
  for (int i = 0; b.size() < (64 << 10); ++i) {
    b += "\x1b[1;32m[" + std::to_string(i % 40 + 1) + "/40]\x1b[0m Compiling src/unit" +
         std::to_string(i) + ".cpp\r\n";
    b += "  cc -O2 -Wall -c src/unit" + std::to_string(i) + ".cpp -o build/unit.o\r\n";
    for (int p = 0; p <= 100; p += 25) b += "\rcopy assets " + std::to_string(p) + "%";
    b += "\r\n\x1b[33mwarning:\x1b[0m unused variable\x1b[5C'x'\r\n";
    if (i % 16 == 0) b += "\x1b]0;setup: step " + std::to_string(i) + "\x07\x1b[2K";
    b += "caf\xc3\xa9 r\xc3\xa9sum\xc3\xa9 \xe2\x9c\x93 done\tok\r\n";
  }
  return b;
}

struct Input {
  std::filesystem::path dir, file;
  Input() {
    dir = std::filesystem::temp_directory_path() / ("term-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    file = dir / "output.txt";
    std::ofstream out(file, std::ios::binary);
    std::string block = sampleBlock();
    for (size_t n = 0; n < totalBytes; n += block.size()) out << block;
  }
  ~Input() { std::filesystem::remove_all(dir); }
};

Input& input() {
  static Input in;
  return in;
}

std::shared_ptr<term::Proc> startCat() {
  auto p = term::Start(".", "cat", {input().file.string()});
  if (!p) {
    std::fprintf(stderr, "start cat: %s\n", p.error().message.c_str());
    std::exit(1);
  }
  return *p;
}

long residentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

double bestCat = std::numeric_limits<double>::max(), bestWhole = bestCat;
long rssGrowth = 0;  // KiB between the first tenth of the input and the end

void catIntoNull(benchmark::State& state) {
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  size_t bytes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    {
      auto p = startCat();
      char buf[4096];
      for (auto n = p->Read(buf); n && *n > 0; n = p->Read(buf)) {
        bytes += *n;
        (void)!::write(null, buf, *n);
      }
      p->Wait();
    }
    bestCat = std::min(bestCat, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  ::close(null);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void wholePath(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    long early = 0, late = 0;
    {
      App app;
      auto log = createLog((input().dir / "run.log").string());
      if (!log) std::exit(1);
      auto p = startCat();
      term::Cleaner cleaner;
      char buf[4096];
      size_t read = 0;
      for (auto n = p->Read(buf); n && *n > 0; n = p->Read(buf)) {
        read += *n;
        app.out(cleaner.Clean({buf, *n}), log->get());
        if (early == 0 && read >= totalBytes / 10) early = residentKiB();
      }
      app.out(cleaner.Flush(), log->get());
      p->Wait();
      late = residentKiB();
      bytes += read;
    }
    bestWhole = std::min(bestWhole, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    rssGrowth = std::max(rssGrowth, late - early);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

}  // namespace

BENCHMARK(catIntoNull)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wholePath)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  input();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("input: %zu MiB through a pseudo terminal, best of 3 each\n", totalBytes >> 20);
  std::printf("cat into /dev/null:          %.3f s (%.0f MiB/s)\n", bestCat, (totalBytes >> 20) / bestCat);
  std::printf("Read + Cleaner + out + log:  %.3f s (%.0f MiB/s)\n", bestWhole,
              (totalBytes >> 20) / bestWhole);
  std::printf("ratio whole path / cat:      %.2f (goal: at most 1.3)\n", bestWhole / bestCat);
  std::printf("resident memory growth after the first tenth: %ld KiB\n", rssGrowth);
}
