// The what-to-build screen: one tile with a tick box per choice of the
// manifest, the selection buttons and the build button with its count.
#include <algorithm>

#include "app/app.hpp"
#include "base/i18n.hpp"
#include "platform/canvas.hpp"
#include "ui/kit.hpp"

namespace {
bool ticked(const App& app, const std::string& id) {
  return app.project.st.Picked && std::ranges::find(*app.project.st.Picked, id) != app.project.st.Picked->end();
}

void drawTick(App& app, platform::Canvas& dst, double bx, double by) {
  app.line(dst, bx + 5, by + 11, bx + 10, by + 16, 2.5, white);
  app.line(dst, bx + 10, by + 16, bx + 17, by + 6, 2.5, white);
}

// Tile i of the grid of three columns; the whole tile toggles its choice.
void drawTile(App& app, platform::Canvas& dst, const choice& c, size_t i) {
  double x = 36 + 277.0 * static_cast<double>(i % 3), y = 180 + 64.0 * static_cast<double>(i / 3);
  const double left = app.placed(x, 266);
  irect r{static_cast<int>(left), static_cast<int>(y), static_cast<int>(left + 266), static_cast<int>(y + 56)};
  bool over = r.contains(static_cast<int>(app.win.x / app.kit.k), static_cast<int>(app.win.y / app.kit.k));
  if (over) app.kit.hover = true;
  app.round(dst, x, y, 266, 56, 8, over ? lighten(panel, 12) : panel);
  bool on = ticked(app, c.ID);
  app.round(dst, x + 14, y + 17, 22, 22, 5, on ? app.view.accent : edge);
  if (on) drawTick(app, dst, x + 14, y + 17);
  app.readers.muted++;  // the tile is one check box to a reader
  app.text(dst, app.fit(c.Label, 16, bold, 206), x + 48, c.Note.empty() ? y + 18 : y + 10, 16, bold, ink);
  if (!c.Note.empty()) app.text(dst, app.fit(c.Note, 12, regular, 206), x + 48, y + 32, 12, regular, dim);
  app.readers.muted--;
  std::function<void()> press = [&app, id = c.ID] { app.toggle(id); };
  app.record({.role = a11y::Role::checkBox,
              .name = c.Note.empty() ? c.Label
                                     // TRANSLATORS: a tick box's name to a screen reader: the choice, then its note.
                                     : i18n::fill(i18n::tr("{choice}: {note}"), {{"choice", c.Label}, {"note", c.Note}}),
              .box = {r.minX, r.minY, r.maxX - r.minX, r.maxY - r.minY},
              .hit = static_cast<int>(app.kit.nextHits.size()),
              .checked = on,
              .action = press});
  app.kit.nextHits.push_back({r, std::move(press)});
}

void selectAll(App& app, bool all) {
  app.project.st.Picked.emplace();
  if (all)
    for (const auto& c : app.project.m.Choices) app.project.st.Picked->push_back(c.ID);
}
}  // namespace

void App::drawChoose(platform::Canvas& dst) {
  heading(dst, i18n::tr("What to build"), 36, 116, ink);
  textIn(dst, i18n::tr("Tick what you want. Each downloads its own toolchain the first time, so fewer is faster."), 36,
         150, 828, 1, 14, regular, dim);
  for (size_t i = 0; i < project.m.Choices.size(); i++) drawTile(*this, dst, project.m.Choices[i], i);
  size_t n = project.m.picked(project.st.Picked.value_or(std::vector<std::string>{})).size();
  button(dst, 36, 518, 160, 40, i18n::tr("Back"), false, true, [this] { view.scr = scStart; });
  bool all = n != project.m.Choices.size();
  // TRANSLATORS: a button 160 pixels wide, as wide as about 16 letters: keep it short.
  button(dst, 208, 518, 160, 40, all ? i18n::tr("Select all") : i18n::tr("Select none"), false, true,
         [this, all] { selectAll(*this, all); });
  // TRANSLATORS: the build button, with how many choices are ticked.
  std::string label = n > 0 ? i18n::trn("Build %d", "Build %d", n) : i18n::tr("Build");
  mainButton(dst, 664, 510, 200, 54, label, n > 0, [this] { build(); });
}

void App::toggle(const std::string& id) {
  auto& picked = project.st.Picked ? *project.st.Picked : project.st.Picked.emplace();
  if (auto at = std::ranges::find(picked, id); at != picked.end())
    picked.erase(at);
  else
    picked.push_back(id);
}
