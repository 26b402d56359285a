/*
 * Environment, folder and file helpers for POSIX systems; the folder lookups rest on getEnv, which
 * makes an unset variable look like an empty one, so both fall through to the next choice.
 */
#include <fcntl.h>
#include <unistd.h>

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

std::string homeDir() { return getEnv("HOME"); }

Result<> appendFile(const std::string& path, std::string_view data) {
  // O_APPEND puts the write at the file's current end even when others append too; O_CLOEXEC keeps
  // the descriptor out of programs started meanwhile.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(sysError("open", path, errno));
  ssize_t n = ::write(fd, data.data(), data.size());
  // Saved before close, which may overwrite errno.
  int err = errno;
  ::close(fd);
  if (n < 0) return std::unexpected(sysError("write", path, err));
  return {};
}
}  // namespace sys

namespace sys {
std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }
}  // namespace sys
