// The question over a running build: before closing the window ("Stop and
// quit" ends the loop as closing does when nothing runs, the setup's whole
// tree killed first), or after Escape on the work screen ("Stop the build"
// cancels it). "Keep building" or Escape takes the question away.
#include "app/app.hpp"
#include "base/i18n.hpp"
#include "platform/canvas.hpp"
#include "ui/kit.hpp"

bool App::building() {
  auto l = live.lock();
  return l->running && !l->cancelled;
}

void App::drawQuestion(platform::Canvas& dst) {
  kit.nextHits.clear();  // the screen under the question takes no press
  kit.mainLabel.clear();
  kit.hover = false;
  if (readers.recording) readers.nextTree.nodes.clear();  // nor is it read
  if (kit.inked) kit.inked->clear();                      // nor do its texts meet the question's
  bool cancelling = view.askingToCancel;
  std::string question = cancelling ? i18n::tr("Stop the build?") : i18n::tr("A build is running. Stop it and quit?");
  record({.role = a11y::Role::dialog, .name = question, .box = {210, 190, 480, 180}});
  readers.holder = static_cast<int>(readers.nextTree.nodes.size()) - 1;
  rect(dst, 0, 0, LW, LH, Color{bg.r, bg.g, bg.b, 208});
  round(dst, 210, 190, 480, 180, 10, panel);
  kit.room = {210, 190, 690, 370};
  text(dst, question, 234, 214, 18, bold, ink);
  textIn(dst,
         cancelling ? i18n::tr("Finished steps are kept; build again to carry on.")
                    : i18n::tr("The setup stops at once; you can build again later."),
         234, 248, 432, 2, 14, regular, dim);
  if (cancelling)
    button(dst, 234, 306, 200, 40, i18n::tr("Stop the build"), false, true, [this] {
      view.asking = false;
      cancel();
    });
  else
    button(dst, 234, 306, 200, 40, i18n::tr("Stop and quit"), false, true, [this] { view.quitting = true; });
  button(dst, 466, 306, 200, 40, i18n::tr("Keep building"), true, true, [this] { view.asking = false; });
  readers.holder = -1;
  kit.room = {};
}
