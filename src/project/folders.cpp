// Choosing folders on every system: the dialog's title, the checks of a
// chosen, typed or dropped folder, and the reading of a typed path.
#include "folders.hpp"

#include <algorithm>
#include <filesystem>

#include "base/buildinfo.hpp"
#include "base/fatal.hpp"
#include "base/i18n.hpp"
#include "base/sys.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "game.hpp"
#include "manifest.hpp"
#include "state.hpp"

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes no folder name should hold, though a decoded address may: a NUL
// would cut the path short for the file calls, a line break or another
// control character is never meant, and text that is not UTF-8 cannot be
// shown or told apart.
bool unfitForAFolder(std::string_view path) {
  auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
  return std::ranges::any_of(path, control) || validUtf8(path) != path;
}

std::string_view unquoted(std::string_view s) {
  for (char q : {'"', '\''})
    if (s.size() >= 2 && s.front() == q && s.back() == q) return s.substr(1, s.size() - 2);
  return s;
}
}  // namespace

std::optional<std::string> fileUriPath(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!equalFold(uri.substr(0, scheme.size()), scheme)) return std::nullopt;
  uri.remove_prefix(scheme.size());
  if (uri.starts_with("localhost/")) uri.remove_prefix(9);
  if (!uri.starts_with('/')) return std::nullopt;
  std::string path;
  for (size_t i = 0; i < uri.size(); ++i) {
    int hi = 0, lo = 0;
    if (uri[i] == '%' && i + 2 < uri.size() && (hi = hexDigit(uri[i + 1])) >= 0 && (lo = hexDigit(uri[i + 2])) >= 0) {
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return path;
}

std::string typedFolder(std::string_view typed, const std::string& home) {
  std::string path(unquoted(trimBlank(typed)));
  if (auto local = fileUriPath(path)) {
    path = *local;
    // "file:///C:/Games" names C:\Games.
    if (windows && path.size() >= 3 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
  }
  bool tilde = path.starts_with("~/") || (windows && path.starts_with("~\\"));
  if (tilde && !home.empty()) path = home + path.substr(1);
  if (path.empty() || unfitForAFolder(path) || !fsPath(path).is_absolute()) return "";
  return cleanPath(path);
}

std::string folderDialogTitle(folderFor what, const manifest& m) {
  if (what == folderFor::root) return i18n::tr("Where to build it");
  // TRANSLATORS: the folder dialog's title; {game} is the game's name.
  return i18n::fill(i18n::tr("The folder {game} is installed in"), {{"game", m.Game.Name}});
}

std::string currentProject::takeFolder(folderFor what, std::string p) {
  if (what == folderFor::root) {
    st.Root = std::move(p);
    findLaunchers();
    return "";
  }
  if (!isGame(m, p))
    return i18n::fill(i18n::tr("That folder has no {files}. Pick the one the game is installed in."),
                      {{"files", m.filesText()}});
  st.Game = std::move(p);
  found = i18n::said("Chosen by you");
  return "";
}

std::string droppedFolder(const std::string& path) {
  std::error_code ec;
  bool folder = std::filesystem::is_directory(fsPath(path), ec);
  return cleanPath(folder ? path : utf8Path(fsPath(path).parent_path()));
}
