// The folder dialog on Linux, where there is no PowerShell: the desktop's
// own dialog through the portal when there is one, else zenity, else
// kdialog. These print the chosen path as it is.
#include "folders.hpp"
#include "portal.hpp"
#include "term/term.hpp"
#include "base/text.hpp"

namespace {
// Whether a dialog program can be found, as the setup's program would be:
// only a missing one moves on to the next; a cancelled one ends the choosing.
bool onPath(const std::string& name) { return term::lookPath(".", name).has_value(); }

// Both programs end with 1 when the user cancels; any other failure (no
// display, a broken installation) leaves the user to type the path.
constexpr int64_t cancelled = 1;

struct Dialog {
  std::string program;
  std::vector<std::string> args;
};
}  // namespace

std::optional<std::string> folderDialog(const std::string& title) {
  if (auto chosen = portalFolder(title)) return *chosen;
  const Dialog dialogs[] = {
      {"zenity", {"--file-selection", "--directory", "--title=" + title}},
      {"kdialog", {"--title", title, "--getexistingdirectory"}},
  };
  for (const auto& d : dialogs) {
    if (!onPath(d.program)) continue;
    auto done = term::Command(d.program, d.args).Run();
    if (!done || (done->code != 0 && done->code != cancelled)) return std::nullopt;
    return done->code == cancelled ? "" : std::string(trim(done->output));
  }
  return std::nullopt;
}
