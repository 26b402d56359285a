// Every screen drawn in a pseudo-language (each text two fifths longer than
// its English, accented, with a right-to-left mark) and in each shipped
// language: no text may leave its button or the window, cross another
// text, or cross a button it is not the label of. The catalogues are
// compiled at build time from po/*.po and tests/support/pseudo_po.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/i18n.hpp"
#include "support/headless.hpp"
#include "support/tempdir.hpp"

namespace {
namespace fs = std::filesystem;

bool inside(irect a, irect b) { return a.minX >= b.minX && a.minY >= b.minY && a.maxX <= b.maxX && a.maxY <= b.maxY; }
bool cross(irect a, irect b) { return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY; }
bool same(irect a, irect b) { return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY; }

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// What is wrong with one frame's layout, one line per fault.
std::vector<std::string> faults(const std::vector<ui::Inked>& inked) {
  std::vector<std::string> out;
  for (size_t i = 0; i < inked.size(); i++) {
    const ui::Inked& t = inked[i];
    if (t.button) continue;
    if (!inside(t.box, t.room)) out.push_back(quoted(t.text) + " leaves its box");
    for (size_t j = i + 1; j < inked.size(); j++) {
      const ui::Inked& u = inked[j];
      if (!u.button && cross(t.box, u.box)) out.push_back(quoted(t.text) + " crosses " + quoted(u.text));
    }
    for (const ui::Inked& b : inked)
      if (b.button && !same(b.box, t.room) && cross(t.box, b.box))
        out.push_back(quoted(t.text) + " crosses the button " + quoted(b.text));
  }
  return out;
}

// Draws every screenshot scene, and the two questions over the screens
// they belong to, checking each frame's layout.
void checkEveryScreen(bool allGames, const std::string& language) {
  TempDir shots;
  HeadlessApp app(1, allGames);
  app->screenshots.shots = shots.str();
  std::vector<ui::Inked> inked;
  app->kit.inked = &inked;
  auto check = [&](const std::string& scene) {
    for (const auto& fault : faults(inked)) ADD_FAILURE() << language << ", " << scene << ": " << fault;
  };
  for (int update = 0; update < 80 && app->Update() != platform::Tick::stop; update++) {
    int64_t saved = app->screenshots.shotN;
    inked.clear();
    app.draw();
    if (app->screenshots.shotN > saved) check("screen " + std::to_string(saved));
  }
  app->screenshots.shots.clear();
  app->view.quitting = false;
  for (bool cancelling : {false, true}) {
    app->view.scr = cancelling ? scWork : scStart;
    app->view.asking = true;
    app->view.askingToCancel = cancelling;
    inked.clear();
    app.draw();
    check(cancelling ? "the cancel question" : "the quit question");
  }
}

std::vector<std::string> languages() {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(TRELKIN_FIT_CATALOGUES))
    if (entry.is_directory()) out.push_back(entry.path().filename().string());
  std::ranges::sort(out);
  return out;
}

TEST(Fitting, everyScreenInEnglish) {
  ASSERT_TRUE(i18n::use(TRELKIN_FIT_CATALOGUES, {}));
  checkEveryScreen(false, "English");
  checkEveryScreen(true, "English");
}

TEST(Fitting, everyScreenInEveryLanguage) {
  for (const auto& language : languages()) {
    auto used = i18n::use(TRELKIN_FIT_CATALOGUES, {language});
    ASSERT_TRUE(used) << used.error().message;
    checkEveryScreen(false, language);
    checkEveryScreen(true, language);
  }
  ASSERT_TRUE(i18n::use(TRELKIN_FIT_CATALOGUES, {}));
}
}  // namespace
