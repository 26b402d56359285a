// Opening a project and choosing its folders, on the UI thread: the
// project part does the work; this turns its answers into the first
// screen, the message line and the window title.
#include <utility>

#include "app.hpp"
#include "base/buildinfo.hpp"
#include "base/fatal.hpp"
#include "base/i18n.hpp"
#include "base/sys.hpp"
#include "project/folders.hpp"

std::string App::windowTitle() const {
  std::string version(buildinfo::version);
  auto fields = {i18n::Field{"title", project.m.Title}, i18n::Field{"version", version}};
  // TRANSLATORS: the window's title: the game's title, the program's name and its version.
  if (!picker.games) return i18n::fill(i18n::tr("{title} \u2014 trelkin installer {version}"), fields);
  // TRANSLATORS: the window's title over the games list: the program's name and its version.
  if (view.scr == scPick) return i18n::fill(i18n::tr("Trelkin launcher {version}"), fields);
  // TRANSLATORS: the window's title: the game's title, the program's name and its version.
  return i18n::fill(i18n::tr("{title} \u2014 trelkin launcher {version}"), fields);
}

void App::load(const manifest& next) {
  project.open(next);
  if (auto c = parseAccent(project.m.Accent)) view.accent = *c;
  view.scr = project.launchers.empty() ? scStart : scDone;
  win.title = windowTitle();
}

void App::pickFolder(folderFor what) {
  go([this, what, title = folderDialogTitle(what, project.m)] {
    auto chosen = folderDialog(title);
    if (!chosen) return ui([this, what] { startTyping(what); });
    if (chosen->empty()) return;
    ui([this, what, path = cleanPath(*chosen)] { takeFolder(what, path); });
  });
}

void App::startTyping(folderFor what) {
  view.msg = i18n::tr("No folder dialog is available: type or paste the folder's path");
  if (!view.typing || view.typing->what != what) view.typing = pathEntry{.edit = {}, .what = what};
}

void App::chooseGame() { pickFolder(folderFor::game); }

void App::chooseRoot() { pickFolder(folderFor::root); }

bool App::takeFolder(folderFor what, std::string p) {
  if (auto refused = project.takeFolder(what, std::move(p)); !refused.empty()) {
    view.msg = std::move(refused);
    return false;
  }
  if (what == folderFor::game) view.msg.clear();
  return true;
}

void App::dropped(const std::string& path) {
  view.typing.reset();
  takeFolder(folderFor::game, droppedFolder(path));
}
