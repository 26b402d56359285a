// What the player's language costs at start (language::start): English,
// which touches nothing; a language whose catalogue is already in the cache;
// and the first start with it, which writes the catalogue. The catalogues
// are ten of 40 kB each, about what ten full translations of the program
// come to (their bytes are not read until a text is looked up).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "base/i18n.hpp"
#include "base/sys.hpp"
#include "language.hpp"

namespace fs = std::filesystem;

namespace {
const char* const languages[] = {"de", "fr", "es", "pt_BR", "pl", "ru", "ja", "zh_CN", "ko", "ar"};

struct Catalogues {
  std::vector<std::string> bytes;
  std::vector<embedded::Catalogue> list;
  Catalogues() {
    for (size_t i = 0; i < std::size(languages); ++i) bytes.emplace_back(40000, static_cast<char>('a' + i));
    for (size_t i = 0; i < std::size(languages); ++i) list.push_back({languages[i], bytes[i]});
  }
};

// The cache folder, removed at the end.
struct Cache {
  fs::path root = fs::path(sys::tempDir()) / ("trelkin-language-bench-" + std::to_string(::getpid()));
  ~Cache() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

void start(benchmark::State& s, const std::vector<std::string>& preferred, bool fresh) {
  const Catalogues catalogues;
  const Cache cache;
  size_t n = 0;
  for (auto _ : s) {
    const std::string folder = (cache.root / std::to_string(fresh ? n++ : 0)).string();
    language::start(preferred, catalogues.list, folder);
  }
  (void)i18n::use("", {});
}

void english(benchmark::State& s) { start(s, {}, false); }
void cached(benchmark::State& s) { start(s, {"de_DE", "de"}, false); }
void firstStart(benchmark::State& s) { start(s, {"de_DE", "de"}, true); }
}  // namespace

BENCHMARK(english)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(cached)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(firstStart)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(50);

BENCHMARK_MAIN();
