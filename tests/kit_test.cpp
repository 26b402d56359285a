// The drawing kit: colours, wrapping and shortening text, shapes, and
// buttons with their hover, clipping and registration.
#include <gtest/gtest.h>

#include "support/headless.hpp"
#include "ui/kit.hpp"

namespace {
TEST(Colour, rgbAndLighten) {
  EXPECT_EQ(rgb(0x123456), (Color{0x12, 0x34, 0x56, 255}));
  EXPECT_EQ(rgb(0xff123456), (Color{0x12, 0x34, 0x56, 255}));
  struct Case {
    Color in;
    int d;
    Color out;
  } cases[] = {
      {{240, 100, 0, 255}, 24, {255, 124, 24, 255}},
      {{10, 30, 255, 255}, -24, {0, 6, 231, 255}},
      {{1, 2, 3, 40}, 0, {1, 2, 3, 255}},  // always opaque
  };
  for (auto c : cases) EXPECT_EQ(lighten(c.in, c.d), c.out);
}

// Mono text: every code point has the same advance, so widths are counts.
class Text : public ::testing::Test {
 protected:
  HeadlessApp app;
  double chars(int n) { return app->width(std::string(n, 'x'), 13, mono); }
  std::string fit(const std::string& s, double w) { return app->fit(s, 13, mono, w); }
  std::vector<std::string> wrap(const std::string& s, double w) { return app->wrap(s, 13, mono, w); }
};

TEST_F(Text, widthIsInLogicalPixelsAtEveryScale) {
  HeadlessApp twice(2);
  EXPECT_GT(chars(1), 5);
  EXPECT_NEAR(twice->width("xxxxxxxxxx", 13, mono), chars(10), 0.05);
  EXPECT_LT(app->width("iiii", 15, regular), app->width("MMMM", 15, regular));
}

TEST_F(Text, fit) {
  struct Case {
    std::string in;
    double w;
    std::string out;
  } cases[] = {
      {"abcd", 0, "abcd"},                                             // four code points or fewer: unchanged
      {"abcdefghij", chars(10), "abcdefghij"},                         // fits exactly
      {"abcdefghijklmnopqrst", chars(12), "abcde … qrst"},             // keeps 9: five at the head, four at the tail
      {"abcdefghijklmnopqrst", chars(12) + 1, "abcde … qrst"},
      {"abcdefghijklmnopqrst", chars(13), "abcde … pqrst"},            // keeps 10
      {"abcde", chars(5) - 0.5, "ab … de"},                            // never all code points
      {"abcdefghij", 0, "ab … ij"},                                    // not even four fit: four are kept
      {"äöüßéèêàçñ", chars(10), "äöüßéèêàçñ"},
      {"äöüßéèêàçñäöü", chars(10), "äöüß … äöü"},                      // code points, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(fit(c.in, c.w), c.out) << c.in << " in " << c.w;
}

TEST_F(Text, wrap) {
  using lines = std::vector<std::string>;
  struct Case {
    std::string in;
    double w;
    lines out;
  } cases[] = {
      {"", 100, {""}},
      {"a\n", 100, {"a", ""}},
      {"a\n\nb", 100, {"a", "", "b"}},
      {"  a \t  b\t ", 1000, {"a b"}},
      {"aaa bbb ccc", chars(7), {"aaa bbb", "ccc"}},
      {"aaa bbb ccc", chars(7) - 0.5, {"aaa", "bbb", "ccc"}},
      {"a verylongword b", chars(1), {"a", "verylongword", "b"}},
      {"one two\nthree", 1000, {"one two", "three"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap(c.in, c.w), c.out) << c.in;
}

TEST_F(Text, faceCacheKeysAreQuarterDevicePixels) {
  app->face(15, regular);
  app->face(15.1, regular);  // 60.4 quarter pixels: the same face
  app->face(15, bold);
  EXPECT_EQ(app->kit.faces.size(), 2u);
  EXPECT_TRUE(app->kit.faces.contains({60, regular}));
  HeadlessApp twice(2);
  twice->face(15, regular);
  EXPECT_TRUE(twice->kit.faces.contains({120, regular}));
}

// Which colours a drawing leaves at given logical points.
class Shapes : public ::testing::Test {
 protected:
  HeadlessApp app{2};
  Color at(double x, double y) { return app.dst().pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); }
};

TEST_F(Shapes, roundClampsItsRadiusToAPill) {
  app.dst().fill(bg);
  app->round(app.dst(), 10, 10, 100, 20, 50, good);
  EXPECT_EQ(at(11, 11), bg);    // outside the corner circle of radius 10
  EXPECT_EQ(at(20, 20), good);  // a corner circle's centre
  EXPECT_EQ(at(60, 11), good);  // the middle band reaches the top edge
  EXPECT_EQ(at(111, 20), bg);
}

TEST_F(Shapes, rectDotAndLineAreScaled) {
  app.dst().fill(bg);
  app->rect(app.dst(), 10, 10, 20, 10, warn);
  app->dot(app.dst(), 100, 100, good);
  app->line(app.dst(), 200, 50, 300, 50, 4, bad);
  EXPECT_EQ(at(10.5, 10.5), warn);
  EXPECT_EQ(at(29.5, 19.5), warn);
  EXPECT_EQ(at(30.5, 10.5), bg);
  EXPECT_EQ(at(104, 100), good);
  EXPECT_EQ(at(106, 100), bg);
  EXPECT_EQ(at(250, 51), bad);
  EXPECT_EQ(at(250, 53), bg);
}

TEST_F(Shapes, textSitsInItsLineBox) {
  app.dst().fill(bg);
  app->text(app.dst(), "Hx", 100, 100, 20, regular, ink);
  double w = app->width("Hx", 20, regular);
  int inked = 0, outside = 0;
  for (int y = 0; y < app.dst().height(); y++)
    for (int x = 0; x < app.dst().width(); x++) {
      if (app.dst().pixel(x, y) == bg) continue;
      inked++;
      if (x < 200 || x > (100 + w) * 2 + 2 || y < 200 || y > (100 + 1.25 * 20) * 2) outside++;
    }
  EXPECT_GT(inked, 50);
  EXPECT_EQ(outside, 0);
}

class Buttons : public ::testing::Test {
 protected:
  HeadlessApp app;
  void cursor(int x, int y) {
    app->win.x = x;
    app->win.y = y;
  }
  void draw(double x, double y, double w, double h, bool on = true, bool primary = false) {
    app->button(app.dst(), x, y, w, h, "Go", primary, on, [] {});
  }
};

TEST_F(Buttons, enabledButtonRegistersItsTruncatedRectangle) {
  cursor(-100, -100);
  draw(10.7, 20.2, 100.5, 30.9);
  ASSERT_EQ(app->kit.nextHits.size(), 1u);
  auto r = app->kit.nextHits[0].r;
  EXPECT_EQ((std::array{r.minX, r.minY, r.maxX, r.maxY}), (std::array{10, 20, 111, 51}));
  EXPECT_FALSE(app->kit.hover);
  EXPECT_EQ(app.dst().pixel(14, 35), edge);
}

TEST_F(Buttons, hoverIsHalfOpenAndLightens) {
  struct Case {
    int x, y;
    bool over;
  } cases[] = {{100, 200, true}, {199, 239, true}, {200, 220, false}, {150, 240, false}, {99, 220, false}};
  for (auto c : cases) {
    app->kit.hover = false;
    cursor(c.x, c.y);
    draw(100, 200, 100, 40);
    EXPECT_EQ(app->kit.hover, c.over) << c.x << "," << c.y;
    EXPECT_EQ(app.dst().pixel(104, 220), c.over ? lighten(edge, 24) : edge);
  }
}

TEST_F(Buttons, primaryUsesTheAccent) {
  cursor(-100, -100);
  draw(100, 200, 100, 40, true, true);
  EXPECT_EQ(app.dst().pixel(104, 220), app->view.accent);
}

TEST_F(Buttons, disabledButtonNeitherHoversNorRegisters) {
  cursor(150, 220);
  draw(100, 200, 100, 40, false, true);
  EXPECT_TRUE(app->kit.nextHits.empty());
  EXPECT_FALSE(app->kit.hover);
  EXPECT_EQ(app.dst().pixel(104, 220), panel);
}

TEST_F(Buttons, labelSizeFollowsTheHeight) {
  draw(0, 0, 100, 49);
  EXPECT_TRUE(app->kit.faces.contains({60, regular}));
  EXPECT_FALSE(app->kit.faces.contains({72, regular}));
  draw(0, 0, 100, 50);
  EXPECT_TRUE(app->kit.faces.contains({72, regular}));
  draw(0, 0, 100, 50, true, true);
  EXPECT_TRUE(app->kit.faces.contains({72, bold}));
}

TEST_F(Buttons, clipCutsOrDropsTheRectangle) {
  app->kit.clip = {0, 100, 900, 300};
  cursor(150, 90);  // inside the button, outside the clip
  draw(100, 80, 100, 40);
  draw(100, 320, 100, 40);
  ASSERT_EQ(app->kit.nextHits.size(), 1u);
  auto r = app->kit.nextHits[0].r;
  EXPECT_EQ((std::array{r.minX, r.minY, r.maxX, r.maxY}), (std::array{100, 100, 200, 120}));
  EXPECT_FALSE(app->kit.hover);
}
// A label too long for its button gets smaller first, then takes two lines
// where the button is tall enough, and loses characters only after that;
// a reader still hears the whole label.
TEST_F(Text, aLongLabelShrinksThenWrapsThenShortens) {
  const double roomy = chars(20) + 16;  // 20 characters at 13, the mono size used below
  struct Case {
    std::string label;
    double w, h;
    size_t lines;
    bool smaller, shortened;
  } cases[] = {
      {std::string(20, 'x'), roomy, 40, 1, false, false},
      {std::string(24, 'x'), roomy, 40, 1, true, false},
      {"xxxxxxxxxxxxxxxx xxxxxxxxxxxxxx", roomy, 40, 2, false, false},
      {"xxxxxxxxxxxxxxxx xxxxxxxxxxxxxx", roomy, 24, 1, true, true},  // too low for two lines
      {std::string(60, 'x'), roomy, 40, 1, true, true},  // no space to break at
  };
  for (const auto& c : cases) {
    auto [lines, size] = app->fitted(c.label, 13, mono, c.w - 16, c.h - 4);
    EXPECT_EQ(lines.size(), c.lines) << c.label;
    EXPECT_EQ(size < 13, c.smaller) << c.label;
    EXPECT_EQ(lines.front().find("\u2026") != std::string::npos, c.shortened) << c.label;
    for (const auto& line : lines) EXPECT_LE(app->width(line, size, mono), c.w - 16) << c.label;
  }
}

TEST_F(Buttons, aShortenedLabelIsStillReadWhole) {
  app->readers.recording = true;
  const std::string label(80, 'x');
  app->button(app.dst(), 0, 100, 100, 40, label, false, true, [] {});
  ASSERT_FALSE(app->readers.nextTree.nodes.empty());
  EXPECT_EQ(app->readers.nextTree.nodes.back().name, label);
}
}  // namespace
