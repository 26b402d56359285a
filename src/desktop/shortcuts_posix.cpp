// Desktop entries on Linux: one per launcher in the applications menu's
// folder and, when the user has one, in the desktop folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "shortcuts.hpp"
#include "base/i18n.hpp"
#include "project/state.hpp"
#include "base/sys.hpp"
#include "term/term.hpp"
#include "base/text.hpp"

namespace {
// The desktop folder that xdg-user-dir names, when it exists. A desktop set
// to the home folder means the user has none, and the home folder must not
// fill up with entries.
std::optional<std::string> desktopFolder() {
  auto out = term::Command("xdg-user-dir", {"DESKTOP"}).Output();
  if (!out) return std::nullopt;
  std::string dir(trim(*out));
  std::error_code ec;
  if (dir.empty() || !std::filesystem::is_directory(fsPath(dir), ec)) return std::nullopt;
  if (std::filesystem::equivalent(fsPath(dir), fsPath(project::home()), ec)) return std::nullopt;
  return dir;
}

// Creates dir and its missing parents with the mode 0755; failures are left
// to the writing of the files to report.
void makeFolders(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0755) == 0 || errno != ENOENT) return;
  std::string parent = utf8Path(fsPath(dir).parent_path());
  if (parent == dir) return;
  makeFolders(parent);
  ::mkdir(dir.c_str(), 0755);
}

// Replaces path's content with text; a new file gets the mode 0755, which
// some desktops ask of an entry before they start it.
Result<> writeEntry(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return std::unexpected(sysError("open", path, errno));
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return std::unexpected(sysError("write", path, err));
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) return std::unexpected(sysError("close", path, errno));
  return {};
}
}  // namespace

std::string makeShortcuts(const std::vector<std::string>& launchers, std::string_view projectName) {
  std::vector<std::string> folders{joinPath(project::home(), ".local/share/applications")};
  if (auto d = desktopFolder()) folders.push_back(*d);
  for (const auto& p : launchers) {
    std::string text = desktopEntry(p), file = entryFileName(projectName, p);
    for (const auto& dir : folders) {
      makeFolders(dir);
      if (auto written = writeEntry(joinPath(dir, file), text); !written) return shortcutsFailed(written.error());
    }
  }
  return i18n::tr("The shortcuts are in your applications menu and on the desktop.");
}
