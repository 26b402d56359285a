// The shipped catalogues as a player meets them: from the locale the
// environment names to the start screen's buttons as a screen reader reads
// them. German leaves no English word on them; Arabic mirrors the card's
// buttons to the left; C.UTF-8 is English.
#include <gtest/gtest.h>

#include <regex>

#include "base/i18n.hpp"
#include "embedded.hpp"
#include "language.hpp"
#include "support/headless.hpp"
#include "support/recorder.hpp"
#include "support/tempdir.hpp"

namespace {
struct Button {
  std::string name;
  a11y::Box box;
};

// The start screen's buttons as a reader is told them, in the language the
// locale names, with no other language variable set.
std::vector<Button> startButtons(const char* locale) {
  TempDir cache;
  ScopedEnv lang("LANG", locale), all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr),
      language("LANGUAGE", nullptr), ours("TRELKIN_LANG", nullptr);
  language::start(i18n::systemLanguages(), embedded::catalogues(), cache.str());
  HeadlessApp app;
  auto reader = std::make_unique<Recorder>();
  const Recorder& told = *reader;
  app->readers.reader = std::move(reader);
  app.draw();
  std::vector<Button> out;
  for (const auto& n : told.trees.back().nodes)
    if (n.role == a11y::Role::pushButton) out.push_back({n.name, n.box});
  (void)i18n::use("", {});
  return out;
}

TEST(Shipped, germanButtonsHaveNoEnglishWordLeft) {
  auto english = startButtons("C.UTF-8");
  auto german = startButtons("de_DE.UTF-8");
  ASSERT_EQ(german.size(), english.size());
  ASSERT_FALSE(german.empty());
  const std::regex word("[A-Za-z]{2,}");
  for (size_t i = 0; i < german.size(); i++) {
    EXPECT_NE(german[i].name, english[i].name);
    for (std::sregex_iterator at(german[i].name.begin(), german[i].name.end(), word), end; at != end; ++at) {
      const std::string w = at->str();
      if (w == "trelkin") continue;  // a name, kept in every language
      for (const auto& e : english)
        EXPECT_EQ(e.name.find(w), std::string::npos) << "\"" << w << "\" of \"" << german[i].name << "\" is English";
    }
  }
}

TEST(Shipped, arabicButtonsOfTheGameCardStandAtTheLeft) {
  auto english = startButtons("C.UTF-8");
  auto arabic = startButtons("ar_EG.UTF-8");
  ASSERT_EQ(arabic.size(), english.size());
  for (size_t i = 0; i < arabic.size(); i++) {
    EXPECT_NE(arabic[i].name, english[i].name);
    EXPECT_NEAR(arabic[i].box.x, LW - english[i].box.x - english[i].box.w, 1) << arabic[i].name;
  }
  EXPECT_LT(arabic.front().box.x, LW / 2) << "the card's first button, " << arabic.front().name;
}
}  // namespace
