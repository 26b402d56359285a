#include "sys.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "buildinfo.hpp"

std::filesystem::path fsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8Path(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

namespace {
// \\server\share: two separators, then a name.
bool isUNC(std::string_view p) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  return p.size() > 2 && sep(p[0]) && sep(p[1]) && !sep(p[2]);
}

std::string cleaned(const std::filesystem::path& path) {
  std::filesystem::path p = path.lexically_normal();
  // lexically_normal keeps a trailing separator; only a root ("/", "C:\\") needs one.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  std::string out = utf8Path(p);
  // MinGW's standard library merges the two separators of a network path as
  // if they were repeated ones, which would make it a path on the current drive.
  if (windows && isUNC(utf8Path(path)) && !isUNC(out)) out.insert(0, 1, '\\');
  return out;
}
}  // namespace

std::string cleanPath(std::string_view path) { return cleaned(fsPath(path)); }

std::string joinPath(std::string_view a, std::string_view b) {
  std::string clean = cleaned(fsPath(a) / fsPath(b));
  return clean.empty() ? "." : clean;
}

namespace sys {
// An archive entry's name may hold thousands of folders: they are made from
// the top down with one growing path, without recursion or a copy of the
// path per folder.
Result<> makeDirs(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path dir = fsPath(path);
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  // The root ("/", "C:\", "\\server\") is taken whole: a drive name
  // alone ("C:") is no folder to test or make.
  fs::path made = dir.root_path();
  for (const auto& part : dir.relative_path()) {
    made /= part;
    if (fs::is_directory(made, ec)) continue;
    // The library asks for 0777 under the umask; the group and others lose
    // their write bits at once.
    if (fs::create_directory(made, ec))
      fs::permissions(made, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove, ec);
    if (ec) {
      Error e("mkdir " + utf8Path(made) + ": " + ec.message());
      e.diskFull = ec == std::errc::no_space_on_device;
      return std::unexpected(e);
    }
  }
  return {};
}
}  // namespace sys

std::optional<std::string> readText(const std::string& path) {
  std::ifstream in(fsPath(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

namespace sys {
std::string tempDir() {
  std::error_code ec;
  std::string dir = utf8Path(std::filesystem::temp_directory_path(ec));
  if (ec || dir.empty()) return windows ? "." : "/tmp";
  return dir;
}
}  // namespace sys
