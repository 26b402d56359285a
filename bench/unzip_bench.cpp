// Unpacking speed against the unzip command, and memory while downloading
// and unpacking a large archive.
//
// unpack/*: a ~200 MB archive of 20,000 small source-like files and five
// large partly compressible ones, made with the zip command in this run,
// unpacked by unzip() and by `unzip -q` into an empty folder each time. The
// ratio is ours over theirs: at most 1 is the goal. unzip also sets each
// file's time stamp, which we do not; it is the reference all the same.
//
// download: fetch() of a ~300 MB archive from a local server that streams it
// from disk. The peak resident size is reset just before and read just after,
// so the figure is what the download and the unpacking added at most.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stop_token>
#include <string>
#include <thread>

#include "net/fetch.hpp"
#include "base/sys.hpp"
#include "procstatus.hpp"

namespace fs = std::filesystem;

namespace {
// Everything the benchmark writes lives here and goes when it ends.
struct workFolder {
  fs::path root = fs::path(sys::tempDir()) / ("trelkin-unzip-bench-" + std::to_string(::getpid()));
  workFolder() { fs::create_directories(root); }
  ~workFolder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

workFolder& work() {
  static workFolder folder;
  return folder;
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Bytes drawn from `symbols` letters: 64 give data that deflate shrinks to
// about three quarters, 256 give data it cannot shrink.
void writeNoise(const fs::path& p, size_t size, int symbols, std::mt19937_64& random) {
  std::ofstream out(p, std::ios::binary);
  std::string block(1 << 20, '\0');
  for (size_t written = 0; written < size; written += block.size()) {
    for (auto& c : block) c = static_cast<char>('0' + random() % symbols);
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
  }
}

std::string sourceText(int n) {
  std::string text = "// generated file " + std::to_string(n) + "\n";
  for (int line = 0; line < 40 + n % 60; ++line)
    text += "static int value_" + std::to_string(line) + " = " + std::to_string(line * n % 9973) + ";\n";
  return text;
}

// Zips the folder `top` under dir into name with the zip command, then
// removes the folder: only the archive is kept.
fs::path zipUp(const fs::path& dir, const std::string& name, const char* level) {
  run("cd '" + dir.string() + "' && zip -q -r -y " + level + " " + name + " top");
  fs::remove_all(dir / "top");
  return dir / name;
}

const fs::path& manyFilesArchive() {
  static const fs::path archive = [] {
    fs::path dir = work().root / "many";
    std::mt19937_64 random(1);
    for (int i = 0; i < 20000; ++i) {
      fs::path p = dir / "top" / ("dir" + std::to_string(i / 100)) / ("file" + std::to_string(i) + ".c");
      if (i % 100 == 0) fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << sourceText(i);
    }
    for (int i = 0; i < 5; ++i)
      writeNoise(dir / "top" / ("asset" + std::to_string(i) + ".bin"), 50 << 20, 64, random);
    return zipUp(dir, "many.zip", "-6");
  }();
  return archive;
}

const fs::path& largeArchive() {
  static const fs::path archive = [] {
    fs::path dir = work().root / "large";
    std::mt19937_64 random(2);
    fs::create_directories(dir / "top");
    for (int i = 0; i < 3; ++i)
      writeNoise(dir / "top" / ("part" + std::to_string(i) + ".bin"), 100 << 20, 256, random);
    return zipUp(dir, "large.zip", "-0");
  }();
  return archive;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The best time of each way of unpacking, for the ratio.
double oursBest = 0, unzipBest = 0;

void unpackInto(benchmark::State& s, double& best, const std::function<void(const fs::path&)>& unpack) {
  const fs::path archive = manyFilesArchive();
  const fs::path out = work().root / "out";
  for (auto _ : s) {
    s.PauseTiming();
    fs::remove_all(out);
    s.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    unpack(out);
    double took = seconds(std::chrono::steady_clock::now() - start);
    if (best == 0 || took < best) best = took;
  }
  s.counters["archive_MB"] = static_cast<double>(fs::file_size(archive)) / 1e6;
  fs::remove_all(out);
}

void unpackOurs(benchmark::State& s) {
  unpackInto(s, oursBest, [&](const fs::path& out) {
    if (auto done = net::unzip(manyFilesArchive().string(), out.string()); !done)
      s.SkipWithError(done.error().message.c_str());
  });
}

void unpackUnzipCommand(benchmark::State& s) {
  unpackInto(s, unzipBest, [](const fs::path& out) {
    run("unzip -q '" + manyFilesArchive().string() + "' -d '" + out.string() + "'");
  });
}

double peakBeforeMB = 0, peakDuringMB = 0;

void downloadAndUnpack(benchmark::State& s) {
  const fs::path archive = largeArchive();
  const fs::path out = work().root / "download";
  httplib::Server server;
  server.Get("/o/r/archive/big.zip", [&archive](const httplib::Request&, httplib::Response& res) {
    auto size = static_cast<size_t>(fs::file_size(archive));
    auto in = std::make_shared<std::ifstream>(archive, std::ios::binary);
    res.set_content_provider(size, "application/zip",
                             [in](size_t offset, size_t length, httplib::DataSink& sink) {
                               char chunk[64 * 1024];
                               in->seekg(static_cast<std::streamoff>(offset));
                               in->read(chunk, static_cast<std::streamsize>(std::min(length, sizeof chunk)));
                               return sink.write(chunk, static_cast<size_t>(in->gcount()));
                             });
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  setenv("TRELKIN_WEB_HOST", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);

  for (auto _ : s) {
    s.PauseTiming();
    fs::remove_all(out);
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak resident size
    peakBeforeMB = static_cast<double>(statusKB("VmRSS")) / 1024;
    s.ResumeTiming();
    if (auto done = net::fetch(std::stop_token{}, "o/r", "big", out.string()); !done)
      s.SkipWithError(done.error().message.c_str());
    peakDuringMB = static_cast<double>(statusKB("VmHWM")) / 1024;
  }
  s.counters["archive_MB"] = static_cast<double>(fs::file_size(archive)) / 1e6;
  s.counters["rss_before_MB"] = peakBeforeMB;
  s.counters["peak_rss_MB"] = peakDuringMB;
  server.stop();
  serving.join();
  fs::remove_all(out);
}
}  // namespace

BENCHMARK(unpackOurs)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(unpackUnzipCommand)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(downloadAndUnpack)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (oursBest > 0 && unzipBest > 0)
    std::printf("unzip(): best %.2f s, unzip -q: best %.2f s, ratio %.2f (goal: at most 1)\n", oursBest,
                unzipBest, oursBest / unzipBest);
  if (peakDuringMB > 0)
    std::printf("download and unpack of %.0f MB: resident %.1f MB before, peak %.1f MB during (+%.1f MB)\n",
                static_cast<double>(fs::file_size(largeArchive())) / 1e6, peakBeforeMB, peakDuringMB,
                peakDuringMB - peakBeforeMB);
  return 0;
}
