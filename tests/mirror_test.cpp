// A language written right to left mirrors the layout: buttons, texts, the
// progress bar and what a screen reader is told stand mirrored, while the
// setup's output keeps its left-to-right lines. The test catalogue (ar)
// says only that its language is written right to left.
#include <gtest/gtest.h>

#include "base/i18n.hpp"
#include "support/headless.hpp"
#include "support/recorder.hpp"
#include "ui/kit.hpp"

namespace {
struct Speaking {
  explicit Speaking(const std::string& language) { EXPECT_TRUE(i18n::use(TRELKIN_TEST_CATALOGUES, {language})); }
  ~Speaking() { (void)i18n::use(TRELKIN_TEST_CATALOGUES, {}); }
};

const a11y::Node* named(const Recorder& reader, std::string_view name) {
  for (const auto& n : reader.trees.back().nodes)
    if (n.name == name) return &n;
  return nullptr;
}

// The start screen's "Choose folder…" button stands at 674..844 in English.
TEST(Mirror, buttonsAndWhatAReaderIsToldStandMirrored) {
  for (bool arabic : {false, true}) {
    std::optional<Speaking> speaking;
    if (arabic) speaking.emplace("ar");
    HeadlessApp app;
    auto reader = std::make_unique<Recorder>();
    const Recorder& told = *reader;
    app->readers.reader = std::move(reader);
    app.draw();
    irect chooser = arabic ? irect{56, 162, 226, 202} : irect{674, 162, 844, 202};
    EXPECT_TRUE(app.registered(chooser) || app.registered({chooser.minX, 136, chooser.maxX, 176})) << arabic;
    const a11y::Node* title = named(told, app->project.m.Title);
    ASSERT_NE(title, nullptr);
    if (arabic) EXPECT_NEAR(title->box.x + title->box.w, LW - 36, 1);
    else EXPECT_EQ(title->box.x, 36);
  }
}

TEST(Mirror, theProgressBarFillsFromTheRightAndTheOutputStaysLeftToRight) {
  Speaking arabic("ar");
  HeadlessApp app;
  atWork(*app, true);
  {
    auto live = app->live.lock();
    live->step = 5;
    live->steps = 10;
    live->lines = {"> ./setup.sh"};
  }
  app->view.details = true;
  app.draw();
  EXPECT_EQ(app.dst().pixel(700, 203), app->view.accent) << "the filled half is the right one";
  EXPECT_NE(app.dst().pixel(200, 203), app->view.accent);
  // The output's line starts at the panel's left, as in English.
  const Color panelColour = app.dst().pixel(44, 400);
  auto inked = [&](int fromX, int toX) {
    for (int x = fromX; x < toX; x++)
      for (int y = 264; y < 286; y++)
        if (app.dst().pixel(x, y) != panelColour) return true;
    return false;
  };
  EXPECT_TRUE(inked(52, 70));
  EXPECT_FALSE(inked(820, 856));
}
}  // namespace
