// The folder dialog on Linux, where there is no PowerShell: the desktop's
// own dialog through the portal when there is one, else zenity, else
// kdialog. These print the chosen path as it is; cancelling ends them with
// a status other than 0 and no output.
#include <unistd.h>

#include "folders.hpp"
#include "portal.hpp"
#include "base/sys.hpp"
#include "term/common.hpp"
#include "term/term.hpp"
#include "base/text.hpp"

namespace {
// Whether PATH holds an executable of that name: only a missing dialog
// program moves on to the next; a cancelled one ends the choosing.
bool onPath(const std::string& name) {
  for (const auto& folder : term::splitList(sys::getEnv("PATH"), ':'))
    if (::access(joinPath(folder.empty() ? "." : folder, name).c_str(), X_OK) == 0) return true;
  return false;
}

struct Dialog {
  std::string program;
  std::vector<std::string> args;
};
}  // namespace

std::string folderDialog(const std::string& title) {
  if (auto chosen = portalFolder(title)) return *chosen;
  const Dialog dialogs[] = {
      {"zenity", {"--file-selection", "--directory", "--title=" + title}},
      {"kdialog", {"--title", title, "--getexistingdirectory"}},
  };
  for (const auto& d : dialogs) {
    if (!onPath(d.program)) continue;
    auto out = term::Command(d.program, d.args).Output();
    return out ? std::string(trim(*out)) : "";
  }
  return "";
}
