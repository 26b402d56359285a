// The texts in the player's language: English until a catalogue is in use,
// a language's own plural forms (Polish has three), the languages tried in
// order for each text, the system's error texts left English, and counted
// texts filled in without printf. The
// catalogues are compiled from tests/data/i18n/*.po at build time.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <tuple>

#include "base/i18n.hpp"

namespace {
const std::string catalogues = TRELKIN_TEST_CATALOGUES;

void speak(const std::vector<std::string>& languages) {
  auto used = i18n::use(catalogues, languages);
  ASSERT_TRUE(used) << used.error().message;
}

TEST(English, beforeAnyCatalogue) {
  EXPECT_STREQ(i18n::tr("Play"), "Play");
  EXPECT_EQ(i18n::trn("1 game matches", "%d games match", 0), "0 games match");
  EXPECT_EQ(i18n::trn("1 game matches", "%d games match", 1), "1 game matches");
  EXPECT_EQ(i18n::trn("1 game matches", "%d games match", 2), "2 games match");
}

TEST(English, afterAnotherLanguage) {
  speak({"pl"});
  speak({});
  EXPECT_STREQ(i18n::tr("Play"), "Play");
}

TEST(Polish, threePluralForms) {
  speak({"pl"});
  const std::pair<unsigned long, const char*> cases[] = {
      {0, "0 gier pasuje"},   {1, "1 gra pasuje"},   {2, "2 gry pasują"},     {4, "4 gry pasują"},
      {5, "5 gier pasuje"},   {12, "12 gier pasuje"}, {14, "14 gier pasuje"}, {22, "22 gry pasują"},
      {101, "101 gier pasuje"}, {1004, "1004 gry pasują"},
  };
  for (auto [n, want] : cases) EXPECT_EQ(i18n::trn("1 game matches", "%d games match", n), want) << n;
  EXPECT_STREQ(i18n::tr("Play"), "Graj");
  EXPECT_STREQ(i18n::tr(""), "") << "not the catalogue's header";
}

// Each text comes from the first language whose catalogue has it: a
// language without a catalogue is passed over, and a text no catalogue has
// stays English.
TEST(Languages, triedInOrderForEachText) {
  speak({"xx", "pl", "de"});
  EXPECT_STREQ(i18n::tr("Play"), "Graj");
  EXPECT_STREQ(i18n::tr("Choose folder…"), "Ordner wählen…");
  EXPECT_STREQ(i18n::tr("Quit"), "Quit");
  speak({"de", "pl"});
  EXPECT_STREQ(i18n::tr("Play"), "Spielen");
  EXPECT_EQ(i18n::trn("1 game matches", "%d games match", 3), "3 gry pasują");
}

TEST(Languages, noCatalogueAtAll) {
  speak({"xx"});
  EXPECT_STREQ(i18n::tr("Play"), "Play");
  EXPECT_EQ(i18n::trn("1 game matches", "%d games match", 1), "1 game matches");
}

// The C library's own texts stay English for the logs, even where its
// German catalogue is installed (Debian's locales package has it).
TEST(Languages, systemErrorsStayEnglish) {
  speak({"de"});
  EXPECT_STREQ(i18n::tr("Play"), "Spielen");
  EXPECT_STREQ(std::strerror(ENOENT), "No such file or directory");
  EXPECT_EQ(std::generic_category().message(ENOSPC), "No space left on device");
}

// Only "%d" is replaced, every time it occurs; a text never reaches printf.
TEST(Counted, onlyTheNumberIsFilledIn) {
  speak({});
  const std::pair<const char*, const char*> cases[] = {
      {"%d of %d done", "7 of 7 done"},
      {"%s and %n stay %d", "%s and %n stay 7"},
      {"100% at %d", "100% at 7"},
      {"no number", "no number"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(i18n::trn(text, text, 7), want) << text;
}

// Fields are filled by name, wherever the translation puts them; the
// values are never read as texts of their own.
TEST(Fields, filledByName) {
  using i18n::fill;
  EXPECT_EQ(fill("Build {title}", {{"title", "Quest"}}), "Build Quest");
  EXPECT_EQ(fill("{a}{b}{a}", {{"a", "1"}, {"b", "2"}}), "121");
  EXPECT_EQ(fill("{title} stays {unknown}", {{"title", "{title}"}}), "{title} stays {unknown}");
  EXPECT_EQ(fill("open { and } and {", {}), "open { and } and {");
  EXPECT_EQ(fill("no fields", {{"title", "x"}}), "no fields");
}

// A text for a log and the screen: English for the one, the player's
// language for the other; a context keeps a lone "." apart.
TEST(Fields, saidTwiceAndContexts) {
  speak({"de"});
  auto words = i18n::said("Build {title}", {{"title", "Quest"}});
  EXPECT_EQ(words.english, "Build Quest");
  EXPECT_EQ(words.shown, "Quest bauen");
  EXPECT_STREQ(i18n::trc("decimal separator", "."), ",");
  EXPECT_STREQ(i18n::trc("no such context", "."), ".");
  speak({});
  EXPECT_STREQ(i18n::trc("decimal separator", "."), ".");
}

// Figures keep their digits and take the language's separator, which may
// be longer than one byte; no places means no separator at all.
TEST(Figures, decimalSeparatorOfTheLanguage) {
  const std::tuple<double, int, const char*, const char*> cases[] = {
      {12.34, 1, "12.3", "12,3"}, {0.05, 2, "0.05", "0,05"}, {1024, 0, "1024", "1024"},
      {-3.5, 1, "-3.5", "-3,5"},  {99.96, 1, "100.0", "100,0"},
  };
  for (auto [value, places, english, german] : cases) {
    speak({});
    EXPECT_EQ(i18n::decimal(value, places), english) << value;
    speak({"de"});
    EXPECT_EQ(i18n::decimal(value, places), german) << value;
  }
  speak({});
}
}  // namespace
