// The start screen: where the game copy is, where the build goes, the
// project's note, and the button that builds or leads to the choices.
#include "app/app.hpp"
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
  app.card(dst, 120, 120, "YOUR GAME");
  app.dot(dst, 62, 167, found ? good : warn);
  bool typing = app.view.typing && app.view.typing->what == folderFor::game;
  if (found) {
    app.text(dst, app.project.found.shown, 76, 156, 17, bold, ink);
    if (!typing) app.text(dst, app.fit(app.project.st.Game, 13, mono, 600), 56, 190, 13, mono, dim);
  } else {
    app.text(dst, app.project.m.Game.Name + " was not found yet", 76, 156, 17, bold, ink);
    if (!typing)
      app.text(dst, "Choose the folder it is installed in: the one with " + app.project.m.filesText() + ".", 56, 190, 14,
               regular, dim);
  }
  if (typing) drawField(app, dst, app.view.typing->edit, 56, 182, 600);
  bool offerGet = !found && app.project.m.Game.Get.starts_with("https://");
  app.button(dst, 674, offerGet ? 136 : 162, 170, 40, "Choose folder\u2026", false, true, [&app] { app.chooseGame(); });
  if (offerGet)
    app.button(dst, 674, 184, 170, 40, "Where to get it\u2026", false, true, [url = app.project.m.Game.Get] { open(url); });
}

void drawBuildCard(App& app, platform::Canvas& dst) {
  app.card(dst, 256, 100, "WHERE TO BUILD IT");
  // The field is taller than the path's line: the line below it moves down.
  bool typing = app.view.typing && app.view.typing->what == folderFor::root;
  if (typing) drawField(app, dst, app.view.typing->edit, 56, 291, 600);
  else app.text(dst, app.fit(app.project.repoDir(), 13, mono, 600), 56, 296, 13, mono, ink);
  app.text(dst, "The build stays here; your game folder is not changed.", 56, typing ? 329 : 320, 14, regular, dim);
  app.button(dst, 674, 288, 170, 40, "Change\u2026", false, true, [&app] { app.chooseRoot(); });
}
}  // namespace

void App::drawStart(platform::Canvas& dst) {
  bool ok = gameFound();
  drawGameCard(*this, dst, ok);
  drawBuildCard(*this, dst);
  auto note = wrap(perOS(project.m.Note), 15, regular, 828);
  for (size_t i = 0; i < note.size(); i++) text(dst, note[i], 36, 376 + 22.0 * static_cast<double>(i), 15, regular, dim);
  text(dst, "Nothing from the game is downloaded or shared.", 36, 506, 13, regular, dim);
  if (project.m.Choices.empty())
    mainButton(dst, 634, 478, 230, 54, "Build my trelkin", ok, [this] { build(); });
  else
    mainButton(dst, 634, 478, 230, 54, "Choose what to build", ok, [this] { view.scr = scChoose; });
}
