// The done screen: one Play button per launcher, shortcuts, the build
// folder, and the way back to build again.
#include "app/app.hpp"
#include "base/i18n.hpp"
#include "platform/canvas.hpp"
#include "desktop/play.hpp"
#include "ui/kit.hpp"
#include "ui/screens.hpp"

void App::drawDone(platform::Canvas& dst) {
  heading(dst, i18n::tr("Ready to play"), 36, 120, ink);
  politely();  // the end of a build is said without the user moving
  std::string builtIn = i18n::fill(i18n::tr("Built in {folder}"), {{"folder", project.repoDir()}});
  text(dst, fit(builtIn, 14, regular, 828), 36, 156, 14, regular, dim);
  for (size_t i = 0; i < project.launchers.size(); i++) {
    auto press = [this, p = project.launchers[i]] { play(p); };
    double y = 196 + 72.0 * static_cast<double>(i);
    if (i == 0) mainButton(dst, 36, y, 420, 58, playLabel(project.launchers[i]), true, press);
    else button(dst, 36, y, 420, 58, playLabel(project.launchers[i]), true, true, press);
  }
  button(dst, 614, 196, 250, 42, i18n::tr("Add shortcuts to the desktop"), false, true, [this] { desktop(); });
  button(dst, 614, 250, 250, 42, i18n::tr("Open the build folder"), false, true,
         [dir = project.repoDir()] { open(dir); });
  bool update = !project.st.Built.empty() && project.st.Built != picker.revision();
  button(dst, 614, 304, 250, 42, update ? i18n::tr("Update to this version") : i18n::tr("Rebuild"), false, true,
         [this] { view.scr = scStart; });
  text(dst, i18n::tr("In the game: F11 is fullscreen, F12 changes the scaling."), 36, 506, 14, regular, dim);
}
