// The all-games picker: a row of platform tabs, the catalog in three columns
// scrolled inside the list area with a mark on projects already built, and
// a scroll bar when the list is longer than the area.
#include "app.hpp"
#include "platform/canvas.hpp"
#include "ui/kit.hpp"

namespace {
constexpr double listTop = 158, listHeight = 382, lineStep = 38, columnStep = 280;
constexpr double rowW = 268, rowH = 32;
constexpr irect listArea{0, 158, LW, 540};

// One tab for all rows, then one per platform, most rows first. A tab
// shows its rows from the top.
void drawTabs(App& app, platform::Canvas& dst) {
  std::vector<std::string> values{""};
  for (auto& p : platforms(*app.games)) values.push_back(std::move(p));
  double x = 36;
  for (const auto& value : values) {
    std::string label = value.empty() ? "All games" : value;
    double w = app.width(label, 15, regular) + 28;
    app.button(dst, x, 110, w, 32, label, app.plat == value, true, [&app, value] {
      app.plat = value;
      app.scroll = 0;
    });
    x += w + 8;
  }
}

// The catalog indices of the rows under the platform filter, in catalog order.
std::vector<size_t> shownRows(const App& app) {
  std::vector<size_t> shown;
  for (size_t i = 0; i < app.games->size(); i++)
    if (app.plat.empty() || (*app.games)[i].Platform == app.plat) shown.push_back(i);
  return shown;
}

// While it lives, what is drawn and the click rectangles registered are cut
// to the list area.
class ListClip {
 public:
  ListClip(App& app, platform::Canvas& dst) : app_(app), dst_(dst) {
    app.clip = listArea;
    double k = app.k;
    dst.clip(listArea.minX * k, listArea.minY * k, (listArea.maxX - listArea.minX) * k,
             (listArea.maxY - listArea.minY) * k);
  }
  ~ListClip() {
    app_.clip = {};
    dst_.unclip();
  }
  ListClip(const ListClip&) = delete;
  ListClip& operator=(const ListClip&) = delete;

 private:
  App& app_;
  platform::Canvas& dst_;
};

// Rows wholly outside the list area are skipped: they would show nothing
// and register nothing.
void drawRows(App& app, platform::Canvas& dst, const std::vector<size_t>& shown) {
  ListClip cut(app, dst);
  for (size_t n = 0; n < shown.size(); n++) {
    double x = 36 + columnStep * static_cast<double>(n % 3);
    double y = listTop + lineStep * static_cast<double>(n / 3) - app.scroll;
    if (y + rowH <= listTop || y >= listTop + listHeight) continue;
    const entry& e = (*app.games)[shown[n]];
    app.button(dst, x, y, rowW, rowH, app.fit(e.Title, 15, regular, 228), false, true, [&app, e] { app.pick(e); });
    if (shown[n] < app.isBuilt.size() && app.isBuilt[shown[n]]) app.dot(dst, x + 14, y + 16, good);
  }
}
}  // namespace

void App::drawPick(platform::Canvas& dst) {
  drawTabs(*this, dst);
  auto shown = shownRows(*this);
  double lines = static_cast<double>((shown.size() + 2) / 3);
  double over = lineStep * lines - 6 - listHeight;
  scroll = std::max(0.0, std::min(scroll, over));
  drawRows(*this, dst, shown);
  if (over > 0)
    round(dst, 872, listTop + scroll / (over + listHeight) * listHeight, 4, listHeight * listHeight / (over + listHeight),
          2, edge);
}

void App::pickKeys() {}
