// The all-games picker: a row of platform tabs, the catalog in three columns
// scrolled inside the list area with a mark on projects already built, and
// a scroll bar when the list is longer than the area. Typing filters the
// list: a filter line then takes the list's first line and the tabs count
// the matches. The keys move a focus over the games of the grid.
#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "base/i18n.hpp"
#include "platform/canvas.hpp"
#include "ui/field.hpp"
#include "ui/kit.hpp"

namespace {
using platform::Key;
using platform::KeyCode;

constexpr double tabsY = 110, filterY = 158, listBottom = 540, lineStep = 38, columnStep = 280;
constexpr double rowW = 268, rowH = 32;

// The list area starts below the tabs, or below the filter line while a
// filter stands; without one the picker looks as it did before filters.
double listTop(const App& app) { return app.picker.filter.empty() ? filterY : filterY + lineStep; }
double listHeight(const App& app) { return listBottom - listTop(app); }

// How far the list of count games reaches past the list area; 0 or less when it fits.
double overflow(const App& app, size_t count) {
  double lines = static_cast<double>((count + 2) / 3);
  return lineStep * lines - 6 - listHeight(app);
}

void clampScroll(App& app, size_t count) {
  app.picker.scroll = std::max(0.0, std::min(app.picker.scroll, overflow(app, count)));
}

std::vector<size_t> shown(const App& app) { return shownRows(*app.picker.games, app.picker.plat, app.picker.filter); }

// One tab for all rows, then one per platform, most rows first. A tab
// shows its rows from the top; while a filter stands it counts its matches,
// and the tabs give up some of their inner space if the row would not fit
// otherwise.
void drawTabs(App& app, platform::Canvas& dst) {
  constexpr double padding = 28, gap = 8, rowWidth = 828;
  std::vector<std::pair<std::string, std::string>> tabs;  // value, label
  double labels = 0;
  for (const auto& t : tabsOf(*app.picker.games, app.picker.filter)) {
    // TRANSLATORS: the first platform tab of the games list, the one with every platform's games.
    std::string label = t.value.empty() ? i18n::tr("All games") : t.value;
    if (!app.picker.filter.empty())
      // TRANSLATORS: a platform tab while the list is filtered: the platform, then how many of its games match.
      label = i18n::fill(i18n::tr("{platform} {matches}"), {{"platform", label}, {"matches", std::to_string(t.matches)}});
    labels += app.width(label, 15, regular) + gap;
    tabs.emplace_back(t.value, std::move(label));
  }
  auto n = static_cast<double>(tabs.size());
  double pad = std::clamp((rowWidth + gap - labels) / n, 12.0, padding);
  double x = 36;
  for (const auto& [value, label] : tabs) {
    double w = app.width(label, 15, regular) + pad;
    app.button(dst, x, tabsY, w, 32, label, app.picker.plat == value, true, [&app, value] { app.picker.showPlatform(value); });
    app.recordedAs(a11y::Role::pageTab, app.picker.plat == value);
    x += w + gap;
  }
}

// What was typed, with a caret after it, and how many games match.
void drawFilterLine(App& app, platform::Canvas& dst, size_t count) {
  app.round(dst, 36, filterY, 828, rowH, 8, panel);
  std::string matched = i18n::trn("1 game matches", "%d games match", count);
  double mw = app.width(matched, 15, regular);
  double textY = filterY + (rowH - 1.25 * 15) / 2;
  app.text(dst, matched, 848 - mw, textY, 15, regular, dim);
  std::string typed = app.fit(app.picker.filter, 15, regular, 828 - mw - 64);
  app.readers.muted++;
  app.text(dst, typed, 52, textY, 15, regular, ink);
  app.readers.muted--;
  app.record({.role = a11y::Role::entry, .name = i18n::tr("Filter"), .box = {36, static_cast<int>(filterY), 828, static_cast<int>(rowH)},
              .content = app.picker.filter});
  app.rect(dst, 52 + app.width(typed, 15, regular) + 1, textY, 1.5, 1.25 * 15, ink);
}

// While it lives, what is drawn and the click rectangles registered are cut
// to the list area.
class ListClip {
 public:
  ListClip(App& app, platform::Canvas& dst) : app_(app), dst_(dst) {
    app.kit.clip = {0, static_cast<int>(listTop(app)), LW, static_cast<int>(listBottom)};
    double k = app.kit.k;
    dst.clip(0, app.kit.clip.minY * k, LW * k, (app.kit.clip.maxY - app.kit.clip.minY) * k);
  }
  ~ListClip() {
    app_.kit.clip = {};
    dst_.unclip();
  }
  ListClip(const ListClip&) = delete;
  ListClip& operator=(const ListClip&) = delete;

 private:
  App& app_;
  platform::Canvas& dst_;
};

// The top-left corner of the game at place n of the shown list.
std::pair<double, double> placeOf(const App& app, size_t n) {
  return {36 + columnStep * static_cast<double>(n % 3),
          listTop(app) + lineStep * static_cast<double>(n / 3) - app.picker.scroll};
}

// Rows wholly outside the list area are skipped: they would show nothing
// and register nothing.
void drawRows(App& app, platform::Canvas& dst, const std::vector<size_t>& rows) {
  ListClip cut(app, dst);
  for (size_t n = 0; n < rows.size(); n++) {
    auto [x, y] = placeOf(app, n);
    if (y + rowH <= listTop(app) || y >= listBottom) continue;
    const entry& e = (*app.picker.games)[rows[n]];
    app.button(dst, x, y, rowW, rowH, app.fit(e.Title, 15, regular, 228), false, true, [&app, e] { app.pick(e); });
    app.recordedAs(a11y::Role::listItem, static_cast<int64_t>(n) == app.picker.gameFocus);
    if (rows[n] < app.picker.isBuilt.size() && app.picker.isBuilt[rows[n]]) app.dot(dst, x + 14, y + 16, good);
  }
}

// The ring around the focused game once the keyboard is in use. It lies
// 3 pixels outside the game, so it may reach past the list area by as much
// when the game shows whole, never around a part scrolled out of sight.
void drawGameRing(App& app, platform::Canvas& dst, size_t count) {
  if (!app.keys.ring || app.picker.gameFocus < 0 || app.picker.gameFocus >= static_cast<int64_t>(count)) return;
  auto [x, y] = placeOf(app, static_cast<size_t>(app.picker.gameFocus));
  double top = listTop(app), k = app.kit.k;
  double margin = y >= top && y + rowH <= listBottom ? 4 : 0;
  dst.clip(0, (top - margin) * k, LW * k, (listBottom - top + 2 * margin) * k);
  app.focusRing(dst, x, y, rowW, rowH);
  dst.unclip();
}

void drawNoMatch(App& app, platform::Canvas& dst) {
  std::string said = app.fit(i18n::fill(i18n::tr("No game matches \"{filter}\""), {{"filter", app.picker.filter}}), 15, regular, 828);
  app.text(dst, said, 36, listTop(app) + (rowH - 1.25 * 15) / 2, 15, regular, dim);
}

// --- keys ---

// Lines of games that a page of the list area shows whole.
int64_t pageLines(const App& app) { return static_cast<int64_t>((listHeight(app) + 6) / lineStep); }

// The first game whose line shows whole: where the focus starts when the
// keyboard is first used without one.
int64_t firstInView(const App& app, int64_t count) {
  auto line = static_cast<int64_t>(std::ceil(app.picker.scroll / lineStep));
  return std::min(3 * line, count - 1);
}

// The place a navigation key moves the focus to from place from in a list
// of count games (count > 0, 0 <= from < count).
int64_t moved(const App& app, KeyCode code, int64_t from, int64_t count) {
  int64_t last = count - 1, line = from / 3, lastLine = last / 3;
  switch (code) {
    case KeyCode::left: return std::max<int64_t>(from - 1, 0);
    case KeyCode::right: return std::min(from + 1, last);
    case KeyCode::up: return line > 0 ? from - 3 : from;
    case KeyCode::down: return line < lastLine ? std::min(from + 3, last) : from;
    case KeyCode::pageUp: return from - 3 * std::min(pageLines(app), line);
    case KeyCode::pageDown: return std::min(from + 3 * std::min(pageLines(app), lastLine - line), last);
    case KeyCode::home: return 0;
    case KeyCode::end: return last;
    default: return from;
  }
}

// Scrolls as little as it takes to show the focused game's line whole.
void scrollIntoView(App& app, size_t count) {
  double top = lineStep * static_cast<double>(app.picker.gameFocus / 3);
  app.picker.scroll = std::min(app.picker.scroll, top);
  app.picker.scroll = std::max(app.picker.scroll, top + rowH - listHeight(app));
  clampScroll(app, count);
}

void moveFocus(App& app, KeyCode code, int64_t count) {
  if (count == 0) return;
  bool toAnEnd = code == KeyCode::home || code == KeyCode::end;
  if (app.picker.gameFocus < 0 || app.picker.gameFocus >= count) {
    // The first key puts the focus where the eye is; Home and End go on to their end.
    app.picker.gameFocus = firstInView(app, count);
    if (toAnEnd) app.picker.gameFocus = moved(app, code, app.picker.gameFocus, count);
  } else {
    int64_t to = moved(app, code, app.picker.gameFocus, count);
    // A page key turns the page: the list scrolls as far as the focus moves.
    if (code == KeyCode::pageUp || code == KeyCode::pageDown)
      app.picker.scroll += lineStep * static_cast<double>(to / 3 - app.picker.gameFocus / 3);
    app.picker.gameFocus = to;
  }
  scrollIntoView(app, static_cast<size_t>(count));
}

// Ctrl+Tab and Ctrl+Shift+Tab: the next or the previous platform tab, round the row.
void nextTab(App& app, bool back) {
  auto tabs = tabsOf(*app.picker.games, "");
  auto at = std::ranges::find(tabs, app.picker.plat, &tab::value) - tabs.begin();
  auto n = static_cast<std::ptrdiff_t>(tabs.size());
  app.picker.showPlatform(tabs[static_cast<size_t>((at + (back ? n - 1 : 1)) % n)].value);
  app.picker.gameFocus = 0;
}

void pickKey(App& app, Key key) {
  auto rows = shown(app);
  auto count = static_cast<int64_t>(rows.size());
  switch (key.code) {
    case KeyCode::tab:
      if (key.ctrl) return nextTab(app, key.shift);
      return moveFocus(app, key.shift ? KeyCode::left : KeyCode::right, count);
    case KeyCode::enter:
    case KeyCode::start:
      if (app.picker.gameFocus >= 0 && app.picker.gameFocus < count)
        app.pick((*app.picker.games)[rows[static_cast<size_t>(app.picker.gameFocus)]]);
      return;
    case KeyCode::escape: return app.picker.setFilter("");
    case KeyCode::backspace: return app.picker.setFilter(withoutLastCharacter(app.picker.filter));
    case KeyCode::space: return;  // it arrives as typed text too
    default: return moveFocus(app, key.code, count);
  }
}

}  // namespace

void App::drawPick(platform::Canvas& dst) {
  drawTabs(*this, dst);
  auto rows = shown(*this);
  if (!picker.filter.empty()) drawFilterLine(*this, dst, rows.size());
  clampScroll(*this, rows.size());
  drawRows(*this, dst, rows);
  drawGameRing(*this, dst, rows.size());
  if (!picker.filter.empty() && rows.empty()) drawNoMatch(*this, dst);
  double over = overflow(*this, rows.size()), top = listTop(*this), height = listHeight(*this);
  if (over > 0) round(dst, 872, top + picker.scroll / (over + height) * height, 4, height * height / (over + height), 2, edge);
}

void App::pickKeys() {
  if (!picker.games) return;
  // Text first: within one tick, typing usually comes before the Enter that ends it.
  if (auto typed = printable(win.text); !typed.empty()) picker.setFilter(picker.filter + typed);
  for (auto key : win.keys) pickKey(*this, key);
}
