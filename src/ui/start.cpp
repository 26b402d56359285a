// The start screen: where the game copy is, where the build goes, the
// project's note, and the button that builds or leads to the choices.
#include "app/app.hpp"
#include "base/i18n.hpp"
#include "project/game.hpp"
#include "platform/canvas.hpp"
#include "desktop/play.hpp"
#include "ui/field.hpp"
#include "ui/kit.hpp"
#include "ui/screens.hpp"

bool App::gameFound() {
  auto& seen = view.seen;
  bool same = seen.dir == project.st.Game && seen.how == project.found.shown && seen.files == project.m.Game.Files;
  if (same && seen.frame >= 0 && kit.frame >= seen.frame && kit.frame - seen.frame < 30) return seen.found;
  seen = {project.st.Game, project.found.shown, project.m.Game.Files, kit.frame, isGame(project.m, project.st.Game)};
  return seen.found;
}

namespace {
void drawGameCard(App& app, platform::Canvas& dst, bool found) {
  // TRANSLATORS: the heading of the card that says where the game copy is; written in capitals.
  app.card(dst, 120, 120, i18n::tr("YOUR GAME"));
  app.dot(dst, 62, 167, found ? good : warn);
  bool typing = app.view.typing && app.view.typing->what == folderFor::game;
  if (found) {
    app.textIn(dst, app.project.found.shown, 76, 156, 578, 1, 17, bold, ink);
    if (!typing) app.text(dst, app.fit(app.project.st.Game, 13, mono, 600), 56, 190, 13, mono, dim);
  } else {
    app.textIn(dst, i18n::fill(i18n::tr("{game} was not found yet"), {{"game", app.project.m.Game.Name}}), 76, 156, 578,
               1, 17, bold, ink);
    if (!typing)
      // TRANSLATORS: {files} names the game's files, such as "game.exe and data.pak".
      app.textIn(dst,
                 i18n::fill(i18n::tr("Choose the folder it is installed in: the one with {files}."),
                            {{"files", app.project.m.filesText()}}),
                 56, 190, 598, 2, 14, regular, dim);
  }
  if (typing) drawField(app, dst, app.view.typing->edit, 56, 182, 600);
  bool offerGet = !found && app.project.m.Game.Get.starts_with("https://");
  // TRANSLATORS: a button 170 pixels wide, as wide as about 17 letters: keep it short.
  app.button(dst, 674, offerGet ? 136 : 162, 170, 40, i18n::tr("Choose folder\u2026"), false, true,
             [&app] { app.chooseGame(); });
  if (offerGet)
    // TRANSLATORS: a button 170 pixels wide, as wide as about 17 letters: keep it short.
    app.button(dst, 674, 184, 170, 40, i18n::tr("Where to get it\u2026"), false, true, [url = app.project.m.Game.Get] { open(url); });
}

void drawBuildCard(App& app, platform::Canvas& dst) {
  // TRANSLATORS: the heading of the card that says where the build goes; written in capitals.
  app.card(dst, 256, 100, i18n::tr("WHERE TO BUILD IT"));
  // The field is taller than the path's line: the line below it moves down.
  bool typing = app.view.typing && app.view.typing->what == folderFor::root;
  if (typing) drawField(app, dst, app.view.typing->edit, 56, 291, 600);
  else app.text(dst, app.fit(app.project.repoDir(), 13, mono, 600), 56, 296, 13, mono, ink);
  app.textIn(dst, i18n::tr("The build stays here; your game folder is not changed."), 56, typing ? 329 : 320, 598, 1, 14,
             regular, dim);
  // TRANSLATORS: a button that changes the folder the build goes to.
  app.button(dst, 674, 288, 170, 40, i18n::tr("Change\u2026"), false, true, [&app] { app.chooseRoot(); });
}
}  // namespace

void App::drawStart(platform::Canvas& dst) {
  bool ok = gameFound();
  drawGameCard(*this, dst, ok);
  drawBuildCard(*this, dst);
  auto note = wrap(perOS(project.m.Note), 15, regular, 828);
  for (size_t i = 0; i < note.size(); i++) text(dst, note[i], 36, 376 + 22.0 * static_cast<double>(i), 15, regular, dim);
  textIn(dst, i18n::tr("Nothing from the game is downloaded or shared."), 36, 506, 578, 1, 13, regular, dim);
  if (project.m.Choices.empty())
    mainButton(dst, 634, 478, 230, 54, i18n::tr("Build my trelkin"), ok, [this] { build(); });
  else
    mainButton(dst, 634, 478, 230, 54, i18n::tr("Choose what to build"), ok, [this] { view.scr = scChoose; });
}
