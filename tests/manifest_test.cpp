// The installer manifest: lenient decoding and its small operations.
#include <gtest/gtest.h>

#include "project/manifest.hpp"

namespace {
// A failed load is reported with the JSON and the error, but the check is not fatal: the caller
// gets an empty manifest and goes on to its own field checks.
manifest decode(const std::string& json) {
  auto m = loadManifest(json);
  EXPECT_TRUE(m.has_value()) << json << " -> " << (m ? "" : m.error().message);
  return m ? *m : manifest{};
}

TEST(LoadManifest, KeysMatchCaseInsensitivelyExactCaseWins) {
  // Case is ignored at depth too: "GAME" and "Files" both find their fields. Given "Repo" and
  // "repo" together, the exact spelling's "exact/one" is kept, not "a/b".
  manifest m = decode(R"({"TITLE": "upper", "Repo": "a/b", "repo": "exact/one", "GAME": {"Files": ["x"]}})");
  EXPECT_EQ(m.Title, "upper");
  EXPECT_EQ(m.Repo, "exact/one");
  EXPECT_EQ(m.Game.Files, std::vector<std::string>{"x"});
}

TEST(LoadManifest, UnknownKeysAndNullsLeaveFieldsEmpty) {
  manifest m = decode(R"({"title": null, "extra": {"deep": [1, 2]}, "game": null, "choices": null,
                          "setup": {"windows": null, "default": ["sh"]}})");
  EXPECT_EQ(m.Title, "");
  EXPECT_TRUE(m.Game.Files.empty());
  EXPECT_TRUE(m.Choices.empty());
  // A null entry keeps its key because perOS prefers a present entry, even an empty one. Dropping
  // "windows" here would make Windows fall back to the default command.
  ASSERT_EQ(m.Setup.count("default"), 1u);
  EXPECT_EQ(m.Setup.count("windows"), 1u) << "a null value is present but empty";
}

TEST(LoadManifest, FullDocument) {
  manifest m = decode(R"({
    "title": "Example Quest", "repo": "someone/example-quest", "accent": "#3a6f8f",
    "note": {"windows": "Point at the CD."},
    "game": {"name": "Example Quest", "files": ["QUEST.EXE|quest.exe", "data/*.pak"],
             "steam": "Example Quest", "registry": ["HKLM\\SOFTWARE\\Example\\InstallDir"],
             "get": "https://shop.example/eq"},
    "sources": [{"repo": "someone/quest-tools", "ref": "main", "dir": "quest-tools"}],
    "setup": {"windows": ["cmd", "/c", "build.cmd", "{game}", "{choices}"]},
    "play": "out/*.cmd",
    "choices": [{"id": "hd", "label": "High-resolution textures", "note": "about 2 GB"},
                {"id": "music", "label": "Remastered music"}]})");
  // The raw string hands the decoder two backslashes, which JSON reads as one; the ordinary
  // literal here also stands for single backslashes.
  EXPECT_EQ(m.Game.Registry[0], "HKLM\\SOFTWARE\\Example\\InstallDir");
  ASSERT_EQ(m.Sources.size(), 1u);
  EXPECT_EQ(m.Sources[0].Dir, "quest-tools");
  ASSERT_EQ(m.Choices.size(), 2u);
  EXPECT_EQ(m.Choices[1].Label, "Remastered music");
  EXPECT_EQ(m.Choices[1].Note, "");
  EXPECT_EQ(m.Setup.at("windows").size(), 5u);
}

TEST(LoadManifest, ErrorsNameTheField) {
  struct Case {
    const char* json;
    // A part of the message, not the whole. Nested fields are named by a dotted path without a
    // list index, so a bad id in the first choice is "choices.id". A document that is not an
    // object is called "manifest".
    const char* mentions;
  } cases[] = {
      {R"({"title": 5})", "title"},
      {R"({"game": {"files": "QUEST.EXE"}})", "game.files"},
      {R"({"game": {"files": ["ok", 3]}})", "game.files"},
      {R"({"game": []})", "game"},
      {R"({"setup": {"windows": "cmd /c build.cmd"}})", "setup.windows"},
      {R"({"choices": [{"id": 1}]})", "choices.id"},
      {R"({"sources": {"repo": "a/b"}})", "sources"},
      {R"([1, 2])", "manifest"},
      {R"({"title": "unterminated)", "parse error"},
  };
  for (const auto& c : cases) {
    auto m = loadManifest(c.json);
    ASSERT_FALSE(m.has_value()) << c.json;
    EXPECT_NE(m.error().message.find(c.mentions), std::string::npos) << m.error().message;
  }
}

// The name is what follows the last slash once trailing slashes are dropped. It is worked out
// without judging the repository: "noslash" has a name here, yet checkRepo refuses it.
TEST(Manifest, Name) {
  struct Case {
    const char* repo;
    const char* name;
  } cases[] = {
      {"someone/example-quest", "example-quest"},
      {"someone/example-quest/", "example-quest"},
      {"someone/example-quest//", "example-quest"},
      {"noslash", "noslash"},
      {"", "."},
      {"a\\b", "a\\b"},
  };
  for (const auto& c : cases) {
    manifest m;
    m.Repo = c.repo;
    EXPECT_EQ(m.name(), c.name) << c.repo;
  }
}

TEST(Manifest, PerOSPrefersThisSystemEvenWhenEmpty) {
  // Taking the key from osName() lets the expectations hold on whichever system runs the test.
  const std::string self(osName());
  perOSMap<std::vector<std::string>> setup{{self, {}}, {"default", {"sh", "build.sh"}}};
  EXPECT_TRUE(perOS(setup).empty());
  // With no entry for this system the default is used and the other system's text is ignored; with
  // neither, as in the last check, the result is an empty value.
  perOSMap<std::string> note{{"default", "fallback"}, {"amiga", "other"}};
  EXPECT_EQ(perOS(note), "fallback");
  note[self] = "mine";
  EXPECT_EQ(perOS(note), "mine");
  EXPECT_EQ(perOS(perOSMap<std::string>{{"amiga", "x"}}), "");
}

TEST(Manifest, PickedFollowsManifestOrderOnce) {
  manifest m;
  m.Choices = {{"hd", "", ""}, {"music", "", ""}, {"editor", "", ""}};
  // The result walks the manifest's choices, not the request: "gone" matches no choice, the second
  // "music" adds nothing, and "hd" comes first although it was asked for later.
  EXPECT_EQ(m.picked({"music", "gone", "hd", "music"}), (std::vector<std::string>{"hd", "music"}));
  EXPECT_TRUE(m.picked({"HD"}).empty()) << "ids are case-sensitive";
  EXPECT_TRUE(m.picked({}).empty());
}

TEST(Manifest, FilesText) {
  struct Case {
    // Entries are joined with "and", the alternatives within one with "or". An alternative that
    // differs from an earlier one only in case is dropped, and the first spelling stays. Blanks
    // are not trimmed: "a | b|a " splits into "a ", " b" and "a ", which leaves "a  or  b".
    std::vector<std::string> files;
    const char* text;
  } cases[] = {
      {{"QUEST.EXE|quest.exe", "data/*.pak"}, "QUEST.EXE and data/*.pak"},
      {{"a.exe|A.EXE|b.dat"}, "a.exe or b.dat"},
      {{"Game.exe|GAME.EXE|*.bin"}, "Game.exe or *.bin"},
      {{"a | b|a "}, "a  or  b"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    manifest m;
    m.Game.Files = c.files;
    EXPECT_EQ(m.filesText(), c.text);
  }
}

// One leading # may be left out; the rest is read as a hexadecimal number of up to eight digits,
// whose low 24 bits are the colour. So "#fff" is 0x000fff, not white, and "#a1b2c3d4" loses its
// a1. Signs, blanks and an 0x prefix are refused.
TEST(Manifest, Accent) {
  struct Case {
    const char* text;
    std::optional<Color> color;
  } cases[] = {
      {"#3a6f8f", Color{0x3a, 0x6f, 0x8f, 255}},
      {"3a6f8f", Color{0x3a, 0x6f, 0x8f, 255}},
      {"#ABCDEF", Color{0xab, 0xcd, 0xef, 255}},
      {"#abcdef", Color{0xab, 0xcd, 0xef, 255}},
      {"#fff", Color{0, 0x0f, 0xff, 255}},
      {"#a1b2c3d4", Color{0xb2, 0xc3, 0xd4, 255}},
      {"##a1b2c3", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
      {"0x123456", std::nullopt},
      {"-123456", std::nullopt},
      {"+123456", std::nullopt},
      {"#123456789", std::nullopt},
      {"#12 456", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseAccent(c.text), c.color) << c.text;
}
}  // namespace

// The owner is held to stricter rules than the name: an underscore passes in "a-b/c.d_e" but not
// in "a_b/c". One trailing slash is accepted, two are not, although name() would strip both.
TEST(CheckRepo, AcceptsOwnerNameOnly) {
  struct Case {
    const char* repo;
    bool ok;
  } cases[] = {
      {"someone/example-quest", true}, {"someone/example-quest/", true}, {"a-b/c.d_e", true},
      {"", false},                     {"noslash", false},               {"a/b/c", false},
      {"a/b//", false},                {"/b", false},                    {"a/", false},
      {"a/.", false},                  {"a/..", false},                  {"a/..//", false},
      {"a/b\\c", false},               {"a b/c", false},                 {"a/b?x", false},
      {"a/b%2f", false},               {"a_b/c", false},                 {"a/b\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(checkRepo(c.repo).has_value(), c.ok) << c.repo;
  EXPECT_EQ(checkRepo("a/..").error().message, "repository \"a/..\" has an invalid name");
}

// Slashes and backslashes both separate elements, and ".." counts only as a whole element, so
// "a..b/.c" passes. In "deps/../../x" the first ".." returns to the build folder and the second
// leaves it.
TEST(CheckDir, StaysInsideTheBuildRoot) {
  struct Case {
    const char* dir;
    const char* fault;  // null: accepted
  } cases[] = {
      {"harbor-tools", nullptr},
      {"deps/zlib", nullptr},
      {"a..b/.c", nullptr},
      {"/home/someone/.config", "is not relative to the build folder"},
      {"\\\\server\\share", "is not relative to the build folder"},
      {"C:\\Users", "is not relative to the build folder"},
      {"..", "leaves the build folder"},
      {"deps/../../x", "leaves the build folder"},
      {"deps\\..\\..\\x", "leaves the build folder"},
      {"", "is the build folder itself"},
      {"./.", "is the build folder itself"},
  };
  for (const auto& c : cases) {
    auto r = checkDir(c.dir);
    EXPECT_EQ(r.has_value(), !c.fault) << c.dir;
    if (c.fault) {
      // The whole message is compared, so the folder must be quoted exactly as it was given, not
      // in a tidied form.
      EXPECT_EQ(r.error().message, "source folder \"" + std::string(c.dir) + "\" " + c.fault);
    }
  }
}

// Characters with a meaning of their own in an address, such as ?, # and %, are refused, while
// slashes and the UTF-8 bytes of "café" pass. Dots are fine inside an element, as in "v1.2.0".
TEST(CheckRef, FitsAnAddress) {
  struct Case {
    const char* ref;
    bool ok;
  } cases[] = {
      {"main", true},        {"v1.2.0", true},          {"feature/new-ui", true},
      {"0123abcdef", true},  {"caf\xc3\xa9", true},     {"a+b@c", true},
      {"", false},           {"..", false},             {"a/../b", false},
      {"./main", false},     {"main?x=1", false},       {"main#top", false},
      {"50%25", false},      {"a b", false},            {"a\\b", false},
      {"a:b", false},        {"a\nb", false},           {"a~1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(checkRef(c.ref).has_value(), c.ok) << c.ref;
  EXPECT_EQ(checkRef("a/../b").error().message, "ref \"a/../b\" has a \".\" or \"..\" element");
}
