// Glob patterns from manifests, matched against a small fixed folder tree:
// never a crash, a hang or a match that is not a file of the tree. The
// results are distinct, and a check for any match (hasFile) agrees with them.
// Patterns whose ".." parts climb above the tree are skipped: they would walk
// the rest of the machine's file system.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "project/game.hpp"
#include "support.hpp"

namespace fs = std::filesystem;

namespace {
std::string root;

void makeTree() {
  root = scratchFolder("glob").string();
  for (const char* f : {"a.txt", "B.TXT", "\xc3\x84.dat", "[x].txt", "sp ace/f.txt", "data/x.pak", "data/Y.PAK",
                        "data/sub/z.pak", "tools.exe/t.pak", "d1/d2/d3/deep.txt"}) {
    fs::path p = fs::path(root) / f;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  fs::create_directories(fs::path(root) / "empty");
}

// Whether some prefix of the pattern's parts leads above the folder it starts in.
bool climbsOut(std::string_view pattern) {
  long depth = 0;
  size_t start = 0;
  while (true) {
    size_t end = pattern.find_first_of("/\\", start);
    std::string_view part = pattern.substr(start, end == std::string_view::npos ? end : end - start);
    if (part == "..")
      --depth;
    else if (!part.empty() && part != ".")
      ++depth;
    if (depth < 0) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  makeTree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view pattern(reinterpret_cast<const char*>(data), size);
  if (climbsOut(pattern)) return 0;
  auto found = glob(root, pattern);
  std::set<std::string> distinct;
  for (const auto& f : found) {
    FUZZ_CHECK(f.find('\0') == std::string::npos);
    FUZZ_CHECK(f.starts_with(root + "/") && fileExists(f));
    FUZZ_CHECK(distinct.insert(f).second);
  }
  if (pattern.find('|') == std::string_view::npos) FUZZ_CHECK(hasFile(root, pattern) == !found.empty());
  return 0;
}
