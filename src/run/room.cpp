#include "room.hpp"

#include <algorithm>
#include <filesystem>

#include "base/sys.hpp"

namespace fs = std::filesystem;

namespace {
// Whole megabytes of 2^20 bytes, rounded down, as the texts show them.
std::string megabytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }
}  // namespace

std::optional<uint64_t> freeSpace(const std::string& path) {
  std::error_code ec;
  fs::path at = fs::absolute(fsPath(path), ec);
  if (ec) return std::nullopt;
  while (!fs::exists(at, ec) && at.has_relative_path()) at = at.parent_path();
  auto space = fs::space(at, ec);
  if (ec) return std::nullopt;
  return space.available;
}

std::optional<std::string> tooLittleRoom(const std::string& root, std::optional<uint64_t> free, uint64_t needed) {
  if (!free || *free >= needed) return std::nullopt;
  return "Only " + megabytes(*free) + " are free in " + root +
         ". A build needs more room: free some space and build again.";
}

std::optional<std::string> roomRefusal(const std::string& root, uint64_t needed) {
  if (auto refusal = tooLittleRoom(root, freeSpace(root), needed)) return refusal;
  auto temp = sys::tempDir();
  return tooLittleRoom(temp, freeSpace(temp), std::min(needed, roomForArchive));
}

std::string nearlyFullNote(const std::string& root, std::optional<uint64_t> free) {
  if (!free || *free >= nearlyFull) return "";
  return "The disk is nearly full: only " + megabytes(*free) + " are free in " + root + ".";
}
