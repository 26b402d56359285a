/*
 * Measures the free space behind a folder and words a refusal or a note when it falls short.
 * roomRefusal feeds freeSpace's figure for each folder to tooLittleRoom, while nearlyFullNote
 * judges a figure its caller passes in. An unknown figure counts as enough room in both.
 */
#include "room.hpp"

#include <algorithm>
#include <filesystem>

#include "base/sys.hpp"

namespace fs = std::filesystem;

namespace {
// Whole megabytes of 2^20 bytes, rounded down, as the texts show them.
std::string megabytes(uint64_t bytes) { return std::to_string(bytes >> 20); }
}  // namespace

std::optional<uint64_t> freeSpace(const std::string& path) {
  std::error_code ec;
  // Made absolute so that the climb to an existing parent ends at a root; a relative "a/b" would
  // run out at an empty path.
  fs::path at = fs::absolute(fsPath(path), ec);
  if (ec) return std::nullopt;
  while (!fs::exists(at, ec) && at.has_relative_path()) at = at.parent_path();
  // This call sets ec afresh, so an error left by the climb does not count.
  auto space = fs::space(at, ec);
  if (ec) return std::nullopt;
  return space.available;
}

std::optional<i18n::Words> tooLittleRoom(const std::string& root, std::optional<uint64_t> free, uint64_t needed) {
  if (!free || *free >= needed) return std::nullopt;
  return i18n::said("Only {size} MB are free in {folder}. A build needs more room: free some space and build again.",
                    {{"size", megabytes(*free)}, {"folder", root}});
}

std::optional<i18n::Words> roomRefusal(const std::string& root, uint64_t needed) {
  if (auto refusal = tooLittleRoom(root, freeSpace(root), needed)) return refusal;
  auto temp = sys::tempDir();
  // With needed at 1 GiB the temporary folder must have 256 MiB; with needed at 100 MiB, just 100.
  return tooLittleRoom(temp, freeSpace(temp), std::min(needed, roomForArchive));
}

i18n::Words nearlyFullNote(const std::string& root, std::optional<uint64_t> free) {
  if (!free || *free >= nearlyFull) return {};
  return i18n::said("The disk is nearly full: only {size} MB are free in {folder}.",
                    {{"size", megabytes(*free)}, {"folder", root}});
}
