// Game detection on real folders: the pattern walk, the requirement checks,
// the Steam library search through a fake home folder, and registry paths.
#include "project/game.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/registry.hpp"
#include "support/tempdir.hpp"
#include "base/sys.hpp"

namespace fs = std::filesystem;

namespace {
void writeFile(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// A game folder with upper- and lower-case names, folders whose names look
// like files, and a non-ASCII name.
class GlobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f :
         {"GAME.ISO", "quest.exe", "a.txt", "b1.txt", "b2.txt", "c3.txt", "ÄRGER.DAT", "DATA/Level1.PAK",
          "DATA/level2.pak", "DATA/maps/m1.pak", "sub/x/y.txt", "tools.exe/x.pak"})
      dir.write(f, "x");
  }
  std::string at(const std::string& rel) const { return joinPath(dir.str(), rel); }
  TempDir dir;
};

struct globCase {
  std::string pattern;
  std::vector<std::string> want;  // relative to the game folder, in order
};

TEST_F(GlobTest, MatchesPatternsAgainstRealFolders) {
  const globCase cases[] = {
      {"*.iso", {"GAME.ISO"}},                                  // wildcards ignore case
      {"GAME.ISO", {"GAME.ISO"}},                               // literal part
      {"game.iso", {}},                                         // literal case is the file system's
      {"DATA/*.pak", {"DATA/Level1.PAK", "DATA/level2.pak"}},   // byte order: L before l
      {"DATA\\*.PAK", {"DATA/Level1.PAK", "DATA/level2.pak"}},  // backslash separates too
      {"*.exe", {"quest.exe"}},                                 // the folder tools.exe is no match
      {"DATA", {}},                                             // a folder never matches the last part
      {"DATA/maps", {}},
      {"?.txt", {"a.txt"}},
      {"[ab]?.txt", {"b1.txt", "b2.txt"}},
      {"[a-b]*.txt", {"a.txt", "b1.txt", "b2.txt"}},
      {"[^ab]*.txt", {"c3.txt"}},
      {"[A-C]3.TXT", {"c3.txt"}},  // ranges are lower-cased with the part
      {"[ab.txt", {}},             // unclosed set
      {"[]a.txt", {}},             // empty set
      {"är*", {"ÄRGER.DAT"}},      // Unicode lower-casing
      {"*/*.pak", {"DATA/Level1.PAK", "DATA/level2.pak", "tools.exe/x.pak"}},  // depth first
      {"DATA//Level1.PAK", {"DATA/Level1.PAK"}},                               // empty part
      {"sub/x/../../quest.exe", {"quest.exe"}},                                // ".." goes up
      {"sub/*/y.txt", {"sub/x/y.txt"}},
      {"*/../quest.exe", {"quest.exe"}},  // once, though every folder leads back to it
      {"*/../*/../*/../*/../*/../quest.exe", {"quest.exe"}},
      {std::string("quest.exe\0", 10), {}},  // not quest.exe: the system would stop at the NUL
      {"", {}},
      {"missing/*.pak", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> want;
    for (const auto& rel : c.want) want.push_back(at(rel));
    EXPECT_EQ(glob(dir.str(), c.pattern), want) << "pattern " << c.pattern;
  }
}

TEST_F(GlobTest, PathsWithANulByteNameNothing) {
  EXPECT_FALSE(fileExists(at("quest.exe") + '\0'));
  EXPECT_FALSE(isDir(at("DATA") + '\0' + "x"));
}

TEST_F(GlobTest, APatternOfAnyNumberOfParts) {
  EXPECT_EQ(glob(dir.str(), std::string(100000, '/') + "quest.exe"), std::vector<std::string>{at("quest.exe")});
}

TEST_F(GlobTest, AnyAlternativeOfARequirement) {
  const std::pair<const char*, bool> cases[] = {
      {"quest.exe|", true},         // the empty alternative is ignored
      {"|", false},                 // and never matches
      {"missing.exe|*.ISO", true},  // any alternative will do
      {"missing.exe|DATA", false},  // a folder is no file
      {"DATA/*.PAK|nothing", true},
      {"*/maps/*.PAK", true},  // wildcards at two depths
      {"*/*.iso", false},
      {"[x|*.iso", true},  // a malformed alternative spoils only itself
  };
  for (const auto& [req, want] : cases) EXPECT_EQ(hasFile(dir.str(), req), want) << req;
}

TEST_F(GlobTest, EveryRequirementMustHold) {
  manifest m;
  m.Game.Files = {"quest.exe", "DATA/*.pak"};
  EXPECT_TRUE(isGame(m, dir.str()));
  m.Game.Files.push_back("missing.exe|also-missing.exe");
  EXPECT_FALSE(isGame(m, dir.str()));
  EXPECT_FALSE(isGame(m, ""));
}

TEST(IsGame, NoRequirementsAcceptAnyNonEmptyPath) {
  manifest m;
  EXPECT_TRUE(isGame(m, "/no/such/folder"));
  EXPECT_FALSE(isGame(m, ""));
}

TEST(WildcardMatch, Table) {
  struct {
    const char* part;
    const char* name;
    bool want;
  } cases[] = {
      {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXbYY", false}, {"*a*b", "aaab", true},
      {"*", "x", true},           {"?", "é", true},           {"??", "é", false},
      {"?", "\xff", true},        {"[a-z]", "\xff", false},   {"[^a-z]", "\xff", true},
      {"É*", "élan", true},       {"[é]", "É", true},         {"a.*", "A.", true},
      {"[a-]", "a", false},       {"[-a]", "a", false},       {"[^]", "a", false},
      {"[", "[", false},          {"[]]", "]", false},        {"[z-a]", "m", false},
  };
  for (const auto& c : cases) EXPECT_EQ(wildcardMatch(c.part, c.name), c.want) << c.part << " / " << c.name;
}

TEST(CleanPath, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"/games/EQ/", "/games/EQ"}, {"/games/./EQ/../EQ2", "/games/EQ2"}, {"/", "/"}, {"//a//b", "/a/b"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(cleanPath(in), want) << in;
  EXPECT_EQ(joinPath("/games", ".."), "/") << "a joined root keeps its separator";
}

// A home folder with Steam installed in it and a second library beside it.
// The folder findGame finds and how, as the log says it.
std::pair<std::string, std::string> foundGame(const manifest& m) {
  auto [folder, how] = findGame(m);
  return {folder, how.english};
}

class SteamTest : public ::testing::Test {
 protected:
  std::string root() const { return joinPath(home.str(), ".local/share/Steam"); }
  std::string lib2() const { return joinPath(home.str(), "lib2"); }
  void listLibraries(const std::string& file, const std::string& text) {
    writeFile(joinPath(root(), file), text);
  }
  void installGame(const std::string& library) {
    writeFile(joinPath(library, "steamapps/common/Example Quest/quest.exe"), "x");
  }
  manifest quest() const {
    manifest m;
    m.Game.Files = {"quest.exe"};
    m.Game.Steam = "Example Quest";
    return m;
  }

  TempDir home;
  ScopedEnv env{"HOME", home.str().c_str()};
};

TEST_F(SteamTest, NewLibraryListFindsTheSecondLibrary) {
  listLibraries("steamapps/libraryfolders.vdf",
                "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + root() +
                    "\"\n\t\t\"label\"\t\t\"\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + lib2() +
                    "\"\n\t}\n\t\"2\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\Games\\\\Steam\"\n\t}\n}\n");
  // The usual link from ~/.steam/steam to the same install is not a second root.
  fs::create_directories(home.path() / ".steam");
  fs::create_directory_symlink(root(), home.path() / ".steam/steam");

  EXPECT_EQ(steamLibraries(), (std::vector<std::string>{root(), root(), lib2(), "D:\\Games\\Steam"}));
  installGame(lib2());
  auto [folder, how] = foundGame(quest());
  EXPECT_EQ(folder, joinPath(lib2(), "steamapps/common/Example Quest"));
  EXPECT_EQ(how, "Found in your Steam library");
}

TEST_F(SteamTest, OldLibraryListWithoutPathKeysGivesOnlyTheRoot) {
  listLibraries("steamapps/libraryfolders.vdf",
                "\"LibraryFolders\"\n{\n\t\"ContentStatsID\"\t\t\"123\"\n\t\"1\"\t\t\"" + lib2() + "\"\n}\n");
  EXPECT_EQ(steamLibraries(), std::vector<std::string>{root()});
  installGame(lib2());
  EXPECT_EQ(foundGame(quest()), (std::pair<std::string, std::string>{}));
  installGame(root());
  EXPECT_EQ(findGame(quest()).first, joinPath(root(), "steamapps/common/Example Quest"));
}

TEST_F(SteamTest, ConfigLibraryListWhenSteamappsHasNone) {
  listLibraries("config/libraryfolders.vdf", "\"libraryfolders\" { \"0\" { \"path\" \"" + lib2() + "\" } }");
  EXPECT_EQ(steamLibraries(), (std::vector<std::string>{root(), lib2()}));
}

TEST_F(SteamTest, FlatpakRootComesFirst) {
  std::string flatpak = joinPath(home.str(), ".var/app/com.valvesoftware.Steam/.local/share/Steam");
  fs::create_directories(flatpak);
  fs::create_directories(root());
  EXPECT_EQ(steamLibraries(), (std::vector<std::string>{flatpak, root()}));
}

TEST_F(SteamTest, NoSteamOrNoSteamNameFindsNothing) {
  EXPECT_TRUE(steamLibraries().empty());
  installGame(root());
  manifest m = quest();
  m.Game.Steam.clear();
  EXPECT_EQ(foundGame(m), (std::pair<std::string, std::string>{}));
}

TEST(RegPath, SplitsHiveKeyAndValue) {
  auto p = splitRegPath(R"(HKLM\SOFTWARE\WOW6432Node\Valve\Steam\InstallPath)");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->hive, regHive::localMachine);
  EXPECT_EQ(p->key, R"(SOFTWARE\WOW6432Node\Valve\Steam)");
  EXPECT_EQ(p->value, "InstallPath");

  p = splitRegPath(R"(HKCU\Software\Game\)");  // the key's default value
  ASSERT_TRUE(p);
  EXPECT_EQ(p->hive, regHive::currentUser);
  EXPECT_EQ(p->key, R"(Software\Game)");
  EXPECT_EQ(p->value, "");

  p = splitRegPath(R"(HKLM\Value)");  // a value of the hive itself
  ASSERT_TRUE(p);
  EXPECT_EQ(p->key, "");
  EXPECT_EQ(p->value, "Value");

  for (const char* bad : {R"(HKEY_LOCAL_MACHINE\Software\V)", R"(hklm\Software\V)", "HKLM", ""})
    EXPECT_FALSE(splitRegPath(bad)) << bad;
}
}  // namespace
