// Text in scripts the embedded faces lack: characters borrowed from the
// system's faces (fonts-wqy-microhei and fonts-noto-core, which the install
// script adds), measuring and drawing the same runs, the monospaced column
// grid, shortening and wrapping on character boundaries, and boxes without
// any fallback face; and text made valid UTF-8 for D-Bus and the screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "platform/face.hpp"
#include "support/headless.hpp"
#include "ui/kit.hpp"

namespace {
// Titles, paths and output lines a user may meet.
const std::vector<std::string> samples = {
    "ゲームのフォルダ",                       // Japanese
    "/home/田中/ゲーム/Steam",                // a Japanese user name in a path
    "我的游戏文件夹",                         // Chinese
    "게임 폴더를 찾았습니다",                 // Korean
    "Папка с игрой «Корабль»",                // Cyrillic
    "✓ build finished",                       // a symbol in a tool's output
    "โฟลเดอร์เกม",                            // Thai: marks above and below
    "תיקיית המשחק",                           // Hebrew, right to left
    "مجلد اللعبة",                            // Arabic, joined right to left
};

struct Shaped {
  double advance = 0;
  std::vector<unsigned long> glyphs;
  std::vector<std::pair<double, double>> at;  // each glyph's place
  int runs = 0;
};

Shaped shaped(App& app, const std::string& s, double size, int kind) {
  Shaped out;
  std::function<void(const platform::Run&)> collect = [&](const platform::Run& run) {
    out.runs++;
    for (auto& g : run.glyphs) {
      out.glyphs.push_back(g.index);
      out.at.emplace_back(g.x, g.y);
    }
  };
  out.advance = platform::shape(*app.face(size, kind), s, &collect);
  return out;
}

// The leftmost and rightmost inked columns of a canvas, in device pixels.
std::pair<int, int> inkedColumns(platform::Canvas& c, Color background) {
  int left = c.width(), right = -1;
  for (int y = 0; y < c.height(); y++)
    for (int x = 0; x < c.width(); x++)
      if (c.pixel(x, y) != background) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

TEST(Scripts, everyCharacterHasAGlyphInEveryKind) {
  HeadlessApp app;
  for (int kind : {regular, bold, mono})
    for (const auto& s : samples) {
      auto out = shaped(*app, s, 15, kind);
      EXPECT_FALSE(out.glyphs.empty()) << s;
      EXPECT_EQ(std::count(out.glyphs.begin(), out.glyphs.end(), 0ul), 0) << s << " in kind " << kind;
      EXPECT_NEAR(out.advance, app->width(s, 15, kind), 1e-9) << s;  // width measures the drawn runs
    }
}

TEST(Scripts, plainTextStaysOneRunAndBorrowedTextSplitsByFace) {
  HeadlessApp app;
  EXPECT_EQ(shaped(*app, "Compiling module 12 of 412", 15, regular).runs, 1);
  EXPECT_EQ(shaped(*app, "Crème brûlée, Ελληνικά", 15, regular).runs, 2);  // Latin, then Greek
  EXPECT_EQ(shaped(*app, "ゲーム 2", 15, regular).runs, 1);      // the space and digit join the borrowed run
  EXPECT_EQ(shaped(*app, "Steam/ゲーム/Steam", 15, regular).runs, 3);
  EXPECT_EQ(shaped(*app, "תיקיית המשחק", 15, regular).runs, 1);  // one right-to-left phrase, one run
}

// Where the word is drawn in the line: the left edge of the stretch of the
// line's glyphs, in drawing order, that is the word's glyphs shaped alone.
double leftOf(App& app, const std::string& line, const std::string& word) {
  auto all = shaped(app, line, 15, regular);
  auto alone = shaped(app, word, 15, regular).glyphs;
  auto found = std::ranges::search(all.glyphs, alone);
  if (found.empty()) {
    ADD_FAILURE() << word << " is not drawn whole in " << line;
    return -1;
  }
  auto first = static_cast<size_t>(found.begin() - all.glyphs.begin());
  double left = all.at[first].first;
  for (size_t i = first; i < first + alone.size(); i++) left = std::min(left, all.at[i].first);
  return left;
}

// A line mixing directions is laid out in visual order: its direction
// comes from its first strong character, or from a right-to-left mark.
TEST(Scripts, mixedDirectionsAreReordered) {
  HeadlessApp app;
  const std::string build = "\u0627\u0628\u062f\u0623", now = "\u0627\u0644\u0622\u0646";  // Arabic words
  struct Case {
    std::string line;
    std::vector<std::string> leftToRight;  // the words as they stand on screen
  } cases[] = {
      {build + " Quest " + now, {now, "Quest", build}},                 // an Arabic sentence
      {"Quest " + build + " " + now, {"Quest", now, build}},            // Arabic inside English
      {"\u200fQuest " + build, {build, "Quest"}},                         // a mark makes it right to left
      {"Quest 12", {"Quest", "12"}},                                    // no bidi at all
  };
  for (const auto& c : cases)
    for (size_t i = 1; i < c.leftToRight.size(); i++)
      EXPECT_LT(leftOf(*app, c.line, c.leftToRight[i - 1]), leftOf(*app, c.line, c.leftToRight[i]))
          << c.leftToRight[i - 1] << " before " << c.leftToRight[i] << " in " << c.line;
}

TEST(Scripts, drawnInkLiesWithinTheMeasuredWidth) {
  HeadlessApp app(2);
  for (const auto& s : samples) {
    app.dst().fill(bg);
    app->text(app.dst(), s, 10, 10, 20, regular, ink);
    auto [left, right] = inkedColumns(app.dst(), bg);
    double end = (10 + app->width(s, 20, regular)) * 2;
    EXPECT_GE(left, 18) << s;
    EXPECT_LE(right, end + 2) << s;
    EXPECT_GE(right, end - 20 * 2 * 0.3) << s;  // the last glyph ends near the measured end
  }
}

TEST(Scripts, monospacedTextKeepsItsColumnGrid) {
  HeadlessApp app;
  auto columns = [&](int n) { return app->width(std::string(n, 'x'), 12, mono); };
  struct Case {
    std::string text;
    int columns;
  } cases[] = {
      {"日本語", 6}, {"a日b", 4}, {"✓ ok", 4}, {"게임", 4}, {"ｘ", 2}, {"Привет", 6}, {"e\u0301", 1},
  };
  for (const auto& c : cases) EXPECT_NEAR(app->width(c.text, 12, mono), columns(c.columns), 0.01) << c.text;
}

// Plain ASCII in the monospaced face is placed from a table, not shaped:
// glyph for glyph where HarfBuzz puts it, at every size the screens use.
// The proportional faces kern, so they never take the shortcut.
TEST(Scripts, plainASCIIIsPlacedWhereHarfBuzzPutsIt) {
  HeadlessApp app;
  const std::vector<std::string> lines = {
      "[1234/6000] Building C object src/unit1234.c.o (-O2 -g)",
      "  cc -O2 -Wall -c src/a.cpp -o build/a.o && ./run --x=\"1\" | grep 'ok' ; echo $?",
      "AVATAR To Wa fi ffi -> => != == <= >= :: // /* */ <!-- --> ~`^_{}[]@#%&",
      " leading and trailing spaces ",
  };
  std::string every;
  for (char c = ' '; c <= '~'; c++) every += c;
  for (double size : {12.0, 13.0, 18.0, 24.0, 26.0}) {
    auto& face = *app->face(size, mono);
    ASSERT_FALSE(face.plain.empty()) << size;
    auto table = face.plain;
    for (auto line : lines) {
      line += every;
      auto placed = shaped(*app, line, size, mono);
      face.plain.clear();
      auto byHarfBuzz = shaped(*app, line, size, mono);
      face.plain = table;
      EXPECT_EQ(placed.glyphs, byHarfBuzz.glyphs) << line;
      EXPECT_EQ(placed.at, byHarfBuzz.at) << line;
      EXPECT_EQ(placed.advance, byHarfBuzz.advance) << line;
    }
    EXPECT_TRUE(app->face(size, regular)->plain.empty());
  }
}

// Whether every combining mark of s still follows the character it belongs to.
bool marksKeepTheirBase(const std::string& s) {
  for (size_t i = s.find("\u0301"); i != std::string::npos; i = s.find("\u0301", i + 1))
    if (i == 0 || s[i - 1] != 'e') return false;
  return true;
}

TEST(Scripts, fitCutsOnlyBetweenCharacters) {
  HeadlessApp app;
  std::string decomposed;
  for (int i = 0; i < 20; i++) decomposed += "e\u0301";
  const std::string cases[] = {
      "ゲームのフォルダはここにありますがとても長い名前です",
      decomposed,
      "/home/田中/ゲーム/SteamLibrary/steamapps/common/とても長いゲームの名前",
      "โฟลเดอร์เกมที่ยาวมากจริงๆ สำหรับการทดสอบ",
  };
  for (const auto& s : cases) {
    std::string out = app->fit(s, 15, regular, 120);
    ASSERT_NE(out.find(" … "), std::string::npos) << s;
    std::string head = out.substr(0, out.find(" … ")), tail = out.substr(out.find(" … ") + 5);
    EXPECT_EQ(s.substr(0, head.size()), head);
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
    EXPECT_TRUE(marksKeepTheirBase(out)) << out;
    EXPECT_LE(app->width(out, 15, regular), 120) << out;
    auto glyphs = shaped(*app, out, 15, regular).glyphs;
    EXPECT_EQ(std::count(glyphs.begin(), glyphs.end(), 0ul), 0) << out;
  }
  // Thai: a consonant with its marks is one character of four code points.
  EXPECT_EQ(app->fit("กิ่กิ่กิ่", 15, regular, 1), "กิ่กิ่กิ่");
}

TEST(Scripts, wrapBreaksBetweenIdeographsButNotBeforeClosingMarks) {
  HeadlessApp app;
  std::string s = "Steamライブラリの中にゲームが見つかりませんでした。Choose the folder where it is installed.";
  for (double w : {80.0, 150.0, 300.0}) {
    auto lines = app->wrap(s, 15, regular, w);
    EXPECT_GT(lines.size(), 1u);
    std::string joined;
    for (const auto& l : lines) {
      EXPECT_LE(app->width(l, 15, regular), w) << l;
      EXPECT_NE(l.rfind("。", 0), 0u) << l;  // never at the start of a line
      joined += l;
    }
    auto unspaced = [](std::string t) { return std::erase(t, ' '), t; };
    EXPECT_EQ(unspaced(joined), unspaced(s)) << "at " << w;
  }
  // Words of a script with spaces still break only at spaces.
  EXPECT_EQ(app->wrap("Папка игры", 15, regular, 1), (std::vector<std::string>{"Папка", "игры"}));
  EXPECT_EQ(app->wrap("日本 語", 15, regular, 1000), (std::vector<std::string>{"日本 語"}));
}

// With no face of the system to borrow from (an empty font configuration),
// missing characters are boxes and nothing fails. In a child process, which
// reads the configuration afresh.
TEST(Scripts, withoutFallbackFacesMissingCharactersAreBoxes) {
  TempDir dir;
  auto conf = dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        HeadlessApp app;
        auto out = shaped(*app, "ゲーム ✓ folder", 15, regular);
        app->text(app.dst(), "ゲーム ✓ folder", 10, 10, 15, regular, ink);
        bool boxes = std::count(out.glyphs.begin(), out.glyphs.end(), 0ul) == 4;
        std::exit(boxes && out.advance > 0 && app->fit("ゲームゲームゲーム", 15, regular, 30).size() > 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
}  // namespace

TEST(Utf8, validUtf8ReplacesEachBadByteAndKeepsTheRest) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"Sk\xC3\xA4rvik \xE6\xB8\xAF \xF0\x9F\x8E\xAE", "Sk\xC3\xA4rvik \xE6\xB8\xAF \xF0\x9F\x8E\xAE"},
      {"/home/you/\xE9x", "/home/you/\xEF\xBF\xBDx"},         // Latin-1 byte in a file name
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // overlong '/'
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"ab\xE6\xB8", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},           // cut short at the end
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
}

TEST(Utf8, aByteThatIsNotUtf8IsDrawnAsTheReplacementCharacter) {
  HeadlessApp app;
  const std::string path = "/home/you/\xE9x";
  for (int kind : {regular, bold, mono}) {
    auto drawn = shaped(*app, path, 15, kind), replaced = shaped(*app, validUtf8(path), 15, kind);
    EXPECT_EQ(drawn.glyphs, replaced.glyphs) << "kind " << kind;
    EXPECT_EQ(std::count(drawn.glyphs.begin(), drawn.glyphs.end(), 0ul), 0) << "kind " << kind;
    EXPECT_NEAR(app->width(path, 15, kind), app->width(validUtf8(path), 15, kind), 1e-9);
  }
}
