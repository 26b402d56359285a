/*
 * Serves environment, folder and file requests through POSIX calls, turning a failed file call
 * into an error built from its errno. The folder lookups rest on getEnv, with the home folder as
 * fallback. An atomic write runs in a fixed order: openTemp, writeAll, fsync, close, rename, then
 * syncFolderOf. Up to the rename the target is untouched, so a failure only has to remove the
 * temporary file.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "sys.hpp"

namespace sys {
std::string getEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool setEnv(const char* name, const std::string& value) {
  return ::setenv(name, value.c_str(), 1) == 0;
}

std::string configDir() {
  if (auto xdg = getEnv("XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
  if (auto home = homeDir(); !home.empty()) return joinPath(home, ".config");
  return "";
}

std::string cacheDir() {
  if (auto xdg = getEnv("XDG_CACHE_HOME"); !xdg.empty()) return xdg;
  if (auto home = homeDir(); !home.empty()) return joinPath(home, ".cache");
  return "";
}

std::string homeDir() { return getEnv("HOME"); }

Result<> appendFile(const std::string& path, std::string_view data) {
  // O_APPEND moves to the end and writes in one step, so another writer's entry is not
  // overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(sysError("open", path, errno));
  ssize_t n = ::write(fd, data.data(), data.size());
  // Saved before close, which may set errno itself.
  int err = errno;
  ::close(fd);
  if (n < 0) return std::unexpected(sysError("write", path, err));
  return {};
}

Result<bool> createNew(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) return false;
  if (fd < 0) return std::unexpected(sysError("open", path, errno));
  ::close(fd);
  return true;
}
}  // namespace sys

namespace sys {
namespace {
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write may take only part: 10 bytes with 4 accepted leaves 6 for the next round.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Creates a file beside path under a name no other writer uses; tmp gets its name.
int openTemp(const std::string& path, std::string& tmp) {
  static std::atomic<unsigned> counter{0};
  for (int tries = 0; tries < 100; ++tries) {
    tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Only a taken name is worth another number; other errors return at once with errno still set
    // for the caller.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes the rename itself durable; a failure here loses nothing already written.
void syncFolderOf(const std::string& path) {
  std::string dir = utf8Path(fsPath(path).parent_path());
  // A bare file name has no parent path, so its folder is the current one.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
}  // namespace

Result<> writeFileAtomic(const std::string& path, std::string_view data) {
  std::string tmp;
  int fd = openTemp(path, tmp);
  if (fd < 0) return std::unexpected(sysError("open", tmp, errno));
  // The data must be on disk before the rename, or a crash could leave the new name on incomplete
  // content.
  const char* failed = !writeAll(fd, data) ? "write" : ::fsync(fd) != 0 ? "fsync" : nullptr;
  int err = errno;
  // close can report a late write error; an earlier failure keeps its own step and code.
  if (::close(fd) != 0 && !failed) {
    failed = "close";
    err = errno;
  }
  if (!failed && ::rename(tmp.c_str(), path.c_str()) != 0) {
    failed = "rename";
    err = errno;
  }
  if (failed) {
    ::unlink(tmp.c_str());
    return std::unexpected(sysError(failed, tmp, err));
  }
  syncFolderOf(path);
  return {};
}
}  // namespace sys

namespace sys {
std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }
}  // namespace sys
