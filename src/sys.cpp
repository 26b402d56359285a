/*
 * Converts between UTF-8 strings and filesystem paths, and builds joined and temporary paths on
 * that pair.
 */
#include "sys.hpp"

#include <filesystem>

#include "buildinfo.hpp"

std::filesystem::path fsPath(std::string_view utf8) {
  // The char8_t string makes path read the bytes as UTF-8; plain chars would be read in the ANSI
  // code page on Windows.
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8Path(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

std::string joinPath(std::string_view a, std::string_view b) {
  // "a/b" and "../c" give "a/c"; an absolute b replaces a.
  std::string clean = utf8Path((fsPath(a) / fsPath(b)).lexically_normal());
  // lexically_normal keeps a trailing separator; a joined path has none.
  if (clean.size() > 1 && (clean.back() == '/' || (windows && clean.back() == '\\'))) clean.pop_back();
  // Two empty parts normalise to an empty path, returned as ".".
  return clean.empty() ? "." : clean;
}

namespace sys {
std::string tempDir() {
  std::error_code ec;
  std::string dir = utf8Path(std::filesystem::temp_directory_path(ec));
  if (ec || dir.empty()) return windows ? "." : "/tmp";
  return dir;
}
}  // namespace sys
