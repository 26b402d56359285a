// The player's language: which languages the environment names (as gettext
// reads it, with TRELKIN_LANG over all), which of them have a catalogue,
// and the embedded catalogues written to the cache and put in use, English
// whenever that fails. The catalogues are tests/data/i18n/*.po, compiled at
// build time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/fatal.hpp"
#include "base/i18n.hpp"
#include "language.hpp"
#include "support/tempdir.hpp"

namespace {
using Languages = std::vector<std::string>;
namespace fs = std::filesystem;

struct Choice {
  const char* what;
  i18n::LocaleVariables variables;
  Languages expected;
};

TEST(Preferred, asTheEnvironmentNamesThem) {
  const Choice cases[] = {
      {"nothing set", {}, {}},
      {"the C locale", {.lang = "C.UTF-8"}, {}},
      {"POSIX", {.lcAll = "POSIX"}, {}},
      {"English", {.lang = "en_GB.UTF-8"}, {}},
      {"a locale with codeset and modifier", {.lang = "de_DE.UTF-8@euro"}, {"de_DE", "de"}},
      {"LC_MESSAGES over LANG", {.lcMessages = "fr_FR.UTF-8", .lang = "de_DE.UTF-8"}, {"fr_FR", "fr"}},
      {"LC_ALL over both", {.lcAll = "pl_PL", .lcMessages = "fr_FR", .lang = "de_DE"}, {"pl_PL", "pl"}},
      {"LANGUAGE over the locale", {.language = "fr:de", .lang = "de_DE.UTF-8"}, {"fr", "de"}},
      {"LANGUAGE ignored under C", {.language = "fr:de", .lang = "C.UTF-8"}, {}},
      {"LANGUAGE ignored with no locale", {.language = "fr:de"}, {}},
      {"LANGUAGE up to English", {.language = "pt_BR:en:de", .lang = "pt_BR.UTF-8"}, {"pt_BR", "pt"}},
      {"LANGUAGE up to C", {.language = "ja:C:de", .lang = "ja_JP.UTF-8"}, {"ja"}},
      {"base forms once", {.language = "de_AT:de_DE", .lang = "de_AT.UTF-8"}, {"de_AT", "de", "de_DE"}},
      {"empty items", {.language = "::ko:", .lang = "ko_KR.UTF-8"}, {"ko"}},
      {"TRELKIN_LANG over all", {.trelkinLang = "ja", .language = "fr", .lang = "de_DE.UTF-8"}, {"ja"}},
      {"TRELKIN_LANG under C", {.trelkinLang = "ar_EG.UTF-8", .lang = "C.UTF-8"}, {"ar_EG", "ar"}},
      {"TRELKIN_LANG English", {.trelkinLang = "C", .lang = "de_DE.UTF-8"}, {}},
      {"TRELKIN_LANG a list with a dash", {.trelkinLang = "pt-BR:es"}, {"pt_BR", "pt", "es"}},
      {"a script left out", {.trelkinLang = "zh-Hans-CN:sr_Latn_RS:zh-Hant"}, {"zh_CN", "zh", "sr_RS", "sr"}},
  };
  for (const Choice& c : cases) EXPECT_EQ(i18n::preferredLanguages(c.variables), c.expected) << c.what;
}

TEST(Preferred, onlyThoseWithACatalogue) {
  EXPECT_EQ(i18n::withCatalogues({"de_AT", "de", "ja", "fr"}, {"fr", "pt_BR", "de"}), (Languages{"de", "fr"}));
  EXPECT_EQ(i18n::withCatalogues({"pt_BR", "pt"}, {"pt_BR"}), (Languages{"pt_BR"}));
  EXPECT_EQ(i18n::withCatalogues({"ja"}, {"de"}), Languages{});
}

// The compiled catalogue of tests/data/i18n/<language>.po.
std::string mo(const char* language) {
  return readFile(fs::path(TRELKIN_TEST_CATALOGUES) / language / "LC_MESSAGES/trelkin.mo");
}

// The embedded catalogues as the program has them, made of the tests' own.
class Start : public ::testing::Test {
 protected:
  TempDir cache, config;
  ScopedEnv configHome{"XDG_CONFIG_HOME", config.str().c_str()};
  const std::string de = mo("de"), pl = mo("pl");
  std::vector<embedded::Catalogue> catalogues{{"de", de}, {"pl", pl}};

  void SetUp() override { ASSERT_FALSE(de.empty() || pl.empty()); }
  void TearDown() override { (void)i18n::use("", {}); }

  // The cached catalogue files, relative to the cache folder.
  std::vector<std::string> cached() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(cache.path()))
      if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), cache.path()).string());
    return found;
  }
};

TEST_F(Start, writesTheChosenCatalogueOnceAndSpeaksIt) {
  language::start({"de_DE", "de"}, catalogues, cache.str());
  EXPECT_STREQ(i18n::tr("Play"), "Spielen");
  const std::vector<std::string> written = cached();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0].starts_with("trelkin/locale-")) << written[0];
  EXPECT_TRUE(written[0].ends_with("/de/LC_MESSAGES/trelkin.mo")) << written[0];
  EXPECT_EQ(readFile(cache.path() / written[0]), de);

  const auto before = fs::last_write_time(cache.path() / written[0]);
  (void)i18n::use("", {});
  language::start({"de"}, catalogues, cache.str());
  EXPECT_STREQ(i18n::tr("Play"), "Spielen");
  EXPECT_EQ(fs::last_write_time(cache.path() / written[0]), before) << "written again";
}

// Other catalogues go to another folder: an older build's file is never read.
TEST_F(Start, otherCataloguesAnotherFolder) {
  language::start({"de"}, catalogues, cache.str());
  (void)i18n::use("", {});
  catalogues[0].mo = pl;  // "de" now says what pl.po says
  language::start({"de"}, catalogues, cache.str());
  EXPECT_STREQ(i18n::tr("Play"), "Graj");
  EXPECT_EQ(cached().size(), 2u);
}

// English, and any language without a catalogue, writes nothing at all.
TEST_F(Start, englishTouchesNothing) {
  for (const Languages& preferred : {Languages{}, Languages{"ja", "ko"}}) {
    language::start(preferred, catalogues, cache.str());
    EXPECT_STREQ(i18n::tr("Play"), "Play");
  }
  EXPECT_TRUE(cached().empty());
  EXPECT_EQ(readFile(logPath()), "");
}

// A cache that cannot be written means English and one line in the log.
TEST_F(Start, unwritableCacheMeansEnglish) {
  cache.write("trelkin", "a file where the folder goes");
  language::start({"de"}, catalogues, cache.str());
  EXPECT_STREQ(i18n::tr("Play"), "Play");
  const std::string log = readFile(logPath());
  EXPECT_EQ(std::ranges::count(log, '\n'), 1) << log;
  EXPECT_NE(log.find("English texts: the catalogues of de are not in use"), log.npos) << log;
}

// The whole path from the environment: TRELKIN_LANG picks German.
TEST_F(Start, fromTheEnvironment) {
  ScopedEnv lang{"TRELKIN_LANG", "de_DE.UTF-8"};
  language::start(i18n::systemLanguages(), catalogues, cache.str());
  EXPECT_STREQ(i18n::tr("Choose folder…"), "Ordner wählen…");
}
}  // namespace
