// The window frame drawn around every screen: background, header band with
// title, subtitle and version, the update and "All games" buttons, the
// message line, and the hook that saves screenshots.
#include <tuple>

#include "app/app.hpp"
#include "base/buildinfo.hpp"
#include "base/fatal.hpp"
#include "base/i18n.hpp"
#include "platform/canvas.hpp"
#include "ui/browse.hpp"
#include "ui/kit.hpp"
#include "ui/screens.hpp"

namespace {
constexpr Color headerBand = rgb(0x0b0e14);

void drawHeader(App& app, platform::Canvas& dst) {
  app.rect(dst, 0, 0, LW, 96, headerBand);
  app.rect(dst, 0, 92, LW, 4, app.view.accent);
  std::string title = app.project.m.Title.empty() ? "zarnow trelkins" : app.project.m.Title;
  app.text(dst, title, 36, 20, 28, bold, ink);
  app.text(dst, i18n::tr("Rebuilt for your computer, from your own copy of the game"), 36, 58, 15, regular, dim);
  double vw = app.width(buildinfo::version, 13, mono);
  app.text(dst, buildinfo::version, 864 - vw, 26, 13, mono, dim);
}

// Right-aligned at x 864, growing to the left with its label.
void drawUpdateButton(App& app, platform::Canvas& dst) {
  // TRANSLATORS: a button that opens the download page of a newer version, such as "v1.4.0".
  std::string label = i18n::fill(i18n::tr("{version} is out: download"), {{"version", app.newTag}});
  double tw = app.width(label, 15, regular);
  app.button(dst, 864 - (tw + 32), 50, tw + 32, 30, label, false, true, [&app] { openPage(app.newURL); });
}

// The body of the window: the current screen's drawer.
void drawScreen(App& app, platform::Canvas& dst, const run::Live& live) {
  switch (app.view.scr) {
    case scStart: return app.drawStart(dst);
    case scWork: return app.drawWork(dst, live);
    case scDone: return app.drawDone(dst);
    case scFail: return app.drawFail(dst, live);
    case scChoose: return app.drawChoose(dst);
    case scPick: return app.drawPick(dst);
  }
}
}  // namespace

void App::Draw(platform::Canvas& dst) {
  guard([&] {
    kit.nextHits = {};
    kit.mainLabel.clear();
    kit.hover = false;
    beginTree();
    dst.fill(bg);
    drawHeader(*this, dst);
    auto cursor = std::pair{win.x, win.y};
    if (view.asking) win.x = win.y = -100000;  // under the question nothing of the screen lights up
    {
      auto held = live.lock();
      if (!newTag.empty()) drawUpdateButton(*this, dst);
      if (picker.games && view.scr != scWork && view.scr != scPick)
        button(dst, 734, 50, 130, 30, i18n::tr("All games"), false, true, [this] { toPicker(); });
      drawScreen(*this, dst, *held);
    }
    std::tie(win.x, win.y) = cursor;
    if (!view.msg.empty()) text(dst, fit(view.msg, 14, regular, 828), 36, messageLineY(view.scr), 14, regular, warn);
    if (view.asking) drawQuestion(dst);
    drawPadHints(dst);
    drawFocus(dst);
    endTree();
    if (!screenshots.shots.empty() && kit.frame % 8 == 7 && screenshots.shotFrame != kit.frame) {
      screenshots.shotFrame = kit.frame;
      saveShot(dst);
    }
  });
}
