// The cost of the build output path: 200 MB of chatty setup output (text,
// colour sequences, progress counters, step lines) sent through a pseudo
// terminal and read by the build's own loop (Read, the Cleaner and out with
// a log file, pausing after short reads), against plain cat
// of the same bytes through a pseudo terminal into /dev/null. Each round
// runs both, one after the other, so that both meet the same load; prints
// the median of the rounds' ratios with the load average, and the memory
// held meanwhile.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/output.hpp"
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

std::vector<double> catTimes, wholeTimes, ratios;
long rssGrowth = 0;  // KiB between the first tenth of the input and the end

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double catIntoNull() {
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto start = std::chrono::steady_clock::now();
  {
    auto p = startCat();
    char buf[4096];
    for (auto n = p->Read(buf); n && *n > 0; n = p->Read(buf)) (void)!::write(null, buf, *n);
    p->Wait();
  }
  double took = secondsSince(start);
  ::close(null);
  return took;
}

// cat's terminal, noting the memory held once a tenth of the input is read.
class Watched : public term::Proc {
 public:
  Watched(std::shared_ptr<term::Proc> p, long& early) : p_(std::move(p)), early_(early) {}
  Result<size_t> Read(std::span<char> buf) override {
    auto n = p_->Read(buf);
    if (n) read_ += *n;
    if (early_ == 0 && read_ >= totalBytes / 10) early_ = residentKiB();
    return n;
  }
  Result<size_t> Write(std::string_view bytes) override { return p_->Write(bytes); }
  int64_t Pid() const override { return p_->Pid(); }
  int64_t Wait() override { return p_->Wait(); }
  void Kill() override { p_->Kill(); }

 private:
  std::shared_ptr<term::Proc> p_;
  long& early_;
  size_t read_ = 0;
};

double wholePath() {
  auto start = std::chrono::steady_clock::now();
  long early = 0, late = 0;
  {
    Locked<run::Live> live;
    auto log = createLog((input().dir / "run.log").string());
    if (!log) std::exit(1);
    Watched p(startCat(), early);
    run::follow(live, p, log->get());
    p.Wait();
    late = residentKiB();
  }
  rssGrowth = std::max(rssGrowth, late - early);
  return secondsSince(start);
}

// One round: cat, then the whole path, over the same bytes.
void round(benchmark::State& state) {
  for (auto _ : state) {
    double cat = catIntoNull(), whole = wholePath();
    catTimes.push_back(cat);
    wholeTimes.push_back(whole);
    ratios.push_back(whole / cat);
  }
  state.SetBytesProcessed(static_cast<int64_t>(2 * totalBytes));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " " + five;
}
}  // namespace

BENCHMARK(round)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  input();
  std::string loadBefore = loadAverage();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("input: %zu MiB through a pseudo terminal, %zu rounds; load average (1, 5 min) %s before, %s after\n",
              totalBytes >> 20, ratios.size(), loadBefore.c_str(), loadAverage().c_str());
  double cat = median(catTimes), whole = median(wholeTimes);
  std::printf("cat into /dev/null:          %.3f s median (%.0f MiB/s)\n", cat, (totalBytes >> 20) / cat);
  std::printf("Read + Cleaner + out + log:  %.3f s median (%.0f MiB/s)\n", whole, (totalBytes >> 20) / whole);
  std::printf("ratio whole path / cat:      %.2f median of the rounds (goal: at most 1.3); each:", median(ratios));
  for (double r : ratios) std::printf(" %.2f", r);
  std::printf("\nresident memory growth after the first tenth: %ld KiB\n", rssGrowth);
}
