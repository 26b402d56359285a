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
bool isSeparator(char c) { return c == '\\' || c == '/'; }

// \\server\share: two separators, then a name.
bool isUNC(std::string_view p) { return p.size() > 2 && isSeparator(p[0]) && isSeparator(p[1]) && !isSeparator(p[2]); }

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

namespace {
bool isDriveAbsolute(std::string_view p) {
  bool letter = !p.empty() && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
  return letter && p.size() > 2 && p[1] == ':' && isSeparator(p[2]);
}

// The names of a path after its root, "." and ".." resolved; ".." never
// climbs above the first `fixed` names (a network path's server and share).
std::vector<std::string_view> resolvedNames(std::string_view rest, size_t fixed) {
  std::vector<std::string_view> names;
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view name = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (name == ".." && names.size() > fixed) names.pop_back();
    else if (!name.empty() && name != "." && name != "..") names.push_back(name);
  }
  return names;
}
}  // namespace

std::string extendedPath(std::string_view path) {
  if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) return std::string(path);
  std::string out;
  std::vector<std::string_view> names;
  if (isDriveAbsolute(path)) {
    out = "\\\\?\\" + std::string(path.substr(0, 2)) + "\\";
    names = resolvedNames(path.substr(3), 0);
  } else if (isUNC(path)) {
    out = "\\\\?\\UNC\\";
    names = resolvedNames(path.substr(2), 2);
  } else {
    return std::string(path);
  }
  for (size_t i = 0; i < names.size(); ++i) out.append(i ? "\\" : "").append(names[i]);
  return out;
}

std::filesystem::path sysPath(std::string_view utf8) { return windows ? fsPath(extendedPath(utf8)) : fsPath(utf8); }

std::string joinPath(std::string_view a, std::string_view b) {
  std::string clean = cleaned(fsPath(a) / fsPath(b));
  return clean.empty() ? "." : clean;
}

namespace sys {
// An archive entry's name may hold thousands of folders: they are made from
// the top down with one growing path, without recursion or a copy of the
// path per folder. The path shown in an error grows beside it in its plain form.
Result<> makeDirs(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(sysPath(path), ec)) return {};
  // The root ("/", "C:\", "\\server\") is taken whole: a drive name
  // alone ("C:") is no folder to test or make.
  const fs::path plain = fsPath(cleanPath(path));
  fs::path shown = plain.root_path();
  fs::path made = sysPath(utf8Path(shown));
  for (const auto& part : plain.relative_path()) {
    shown /= part;
    made /= part;
    if (fs::is_directory(made, ec)) continue;
    // The library asks for 0777 under the umask; the group and others lose
    // their write bits at once.
    if (fs::create_directory(made, ec))
      fs::permissions(made, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove, ec);
    if (ec) {
      Error e("mkdir " + utf8Path(shown) + ": " + ec.message());
      e.diskFull = ec == std::errc::no_space_on_device;
      e.path = utf8Path(shown);
      return std::unexpected(e);
    }
  }
  return {};
}
}  // namespace sys

std::optional<std::string> readText(const std::string& path) {
  std::ifstream in(sysPath(path), std::ios::binary);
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
