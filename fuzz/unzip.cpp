// The unpacker on any archive bytes: every run unpacks into a fresh folder
// eight levels below a sandbox, and afterwards the work folder holds only the
// archive and the sandbox, and the sandbox nothing but the folder's chain and
// what was unpacked into it, with no symbolic link anywhere: nothing was
// created outside the folder, and no link ever was.
// The seeds are small archives made for this: nested folders, executable
// bits, a symbolic link entry and a file below it, an entry that climbs out
// with "..", and entries with DOS attributes only.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/fetch.hpp"
#include "support.hpp"

namespace fs = std::filesystem;

namespace {
fs::path work;     // holds the archive and the sandbox
fs::path sandbox;  // what the unpacker may reach with up to eight ".."
fs::path dest;

void makeWork() {
  work = scratchFolder("unzip");
  sandbox = work / "sandbox";
  dest = sandbox / "1" / "2" / "3" / "4" / "5" / "6" / "7" / "dest";
}

// Whether everything under the sandbox lies on dest's chain or inside dest,
// and nothing there is a symbolic link.
bool onlyInsideDest() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(work))
    if (e.path().filename() != "in.zip" && e.path() != sandbox) return false;
  for (auto it = fs::recursive_directory_iterator(sandbox, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& p = it->path();
    if (it->is_symlink()) return false;
    auto [destEnd, pEnd] = std::mismatch(dest.begin(), dest.end(), p.begin(), p.end());
    if (destEnd != dest.end() && pEnd != p.end()) return false;  // neither on the chain nor inside
  }
  return !ec;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  makeWork();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fs::remove_all(sandbox);
  fs::create_directories(dest);
  const fs::path archive = work / "in.zip";
  std::ofstream(archive, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  (void)net::unzip(archive.string(), dest.string());
  FUZZ_CHECK(onlyInsideDest());
  return 0;
}
