// The state file (its exact bytes, lenient reading, replacement that survives
// a failed write), the folder rules, launchers and the three ways load
// decides on a game folder.
#include "project/state.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "support/tempdir.hpp"
#include "base/sys.hpp"

namespace fs = std::filesystem;

namespace {
// Makes the parent folders first, since ofstream creates none, and replaces a file that is already
// there.
void writeFile(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// Sorted because directory_iterator promises no order, so callers can compare with a fixed list.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// The tests build on these values: the repo's last part names the state file and the project
// folder, quest.exe marks a folder as holding the game, and Steam is the folder name under
// steamapps/common.
manifest quest() {
  manifest m;
  m.Repo = "someone/example-quest";
  m.Game.Files = {"quest.exe"};
  m.Game.Steam = "Example Quest";
  m.Play = "*";
  return m;
}

// A fake home with its own configuration folder.
class StateTest : public ::testing::Test {
 protected:
  std::string path(const std::string& rel) const { return joinPath(home.str(), rel); }
  std::string stateFile() const { return path(".config/trelkin-launcher/example-quest.json"); }
  void installGame(const std::string& dir) const { writeFile(joinPath(dir, "quest.exe"), "x"); }

  TempDir home;
  // With XDG_CONFIG_HOME unset the state lands under HOME/.config, where stateFile() looks. home
  // is declared first because this line reads its path.
  ScopedEnv envHome{"HOME", home.str().c_str()};
  ScopedEnv envConfig{"XDG_CONFIG_HOME", nullptr};
  currentProject project;
};

TEST_F(StateTest, SavedFileHasTheExactForm) {
  project.open(quest());
  project.st = {"/home/someone/trelkin", "/games/EQ", "0123456789abcdef0123456789abcdef01234567",
                std::vector<std::string>{"hd"}};
  project.save();
  // Compares whole bytes: two-space indent, fixed key order and no newline after the closing
  // brace.
  EXPECT_EQ(readFile(stateFile()),
            "{\n"
            "  \"root\": \"/home/someone/trelkin\",\n"
            "  \"game\": \"/games/EQ\",\n"
            "  \"built\": \"0123456789abcdef0123456789abcdef01234567\",\n"
            "  \"picked\": [\n"
            "    \"hd\"\n"
            "  ]\n"
            "}");
}

TEST(EncodeState, NullEmptyListAndEscapes) {
  state st{"C:\\trelkin", "/g/<a>&b", "", std::nullopt};
  EXPECT_EQ(encodeState(st),
            "{\n  \"root\": \"C:\\\\trelkin\",\n  \"game\": \"/g/\\u003ca\\u003e\\u0026b\",\n"
            "  \"built\": \"\",\n  \"picked\": null\n}");
  // emplace() turns "no list" into an empty list. The file keeps the two apart, as null and [].
  st.Picked.emplace();
  EXPECT_TRUE(encodeState(st).ends_with("\"picked\": []\n}"));

  state back;
  decodeState(encodeState(st), back);
  EXPECT_EQ(back.Root, st.Root);
  EXPECT_EQ(back.Game, st.Game);
  EXPECT_EQ(back.Picked, st.Picked);
}

TEST(EncodeState, PathThatIsNotUtf8IsStillSaved) {
  // The byte 0xff cannot occur in UTF-8. It is written as U+FFFD, so such a path does not read
  // back as the same bytes.
  state st{"/r", "/g/\xff", "", std::nullopt};
  EXPECT_NE(encodeState(st).find("/g/\xEF\xBF\xBD"), std::string::npos);  // U+FFFD
}

TEST(DecodeState, ReadsLeniently) {
  using picks = std::optional<std::vector<std::string>>;
  // Every case starts from this state, so "/default" in a result shows that the file left Root
  // alone.
  const state before{"/default", "", "", std::nullopt};
  struct {
    const char* file;
    state want;
  } cases[] = {
      {R"({"ROOT": "/r", "Game": "/g", "bUILT": "v1", "PICKED": ["a", "b"]})",
       {"/r", "/g", "v1", picks{{"a", "b"}}}},
      {R"({"root": "/r", "extra": {"x": 1}, "other": [1]})", {"/r", "", "", std::nullopt}},
      {R"({"root": 5, "game": "/g", "built": null, "picked": "hd"})", {"/default", "/g", "", std::nullopt}},
      {R"({"picked": [1, "a"], "built": "v"})", {"/default", "", "v", std::nullopt}},
      {R"({"picked": []})", {"/default", "", "", picks{std::vector<std::string>{}}}},
      {R"({"picked": null, "root": ""})", {"", "", "", std::nullopt}},
      {R"({"game": "/a/<b>&c", "built": "/a/\u003cb\u003e\u0026c"})",
       {"/default", "/a/<b>&c", "/a/<b>&c", {}}},
      {R"({"root": "/r", )", before},  // broken JSON changes nothing
      {R"(["/r"])", before},
      {"", before},
  };
  // Together the cases fix these rules: keys match in any letter case, unknown keys are skipped,
  // and a value of the wrong kind leaves its field as it was. A list with one wrong element is
  // dropped whole, so [1, "a"] gives no picks. An empty string is a real value: "root": ""
  // replaces "/default".
  for (const auto& c : cases) {
    state st = before;
    decodeState(c.file, st);
    EXPECT_EQ(st.Root, c.want.Root) << c.file;
    EXPECT_EQ(st.Game, c.want.Game) << c.file;
    EXPECT_EQ(st.Built, c.want.Built) << c.file;
    EXPECT_EQ(st.Picked, c.want.Picked) << c.file;
  }
}

// Simulates a full disk: the file-size limit makes writes beyond it fail.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // Going over the limit raises SIGXFSZ, whose default action kills the process. Ignoring it
    // first makes the write fail with an error instead.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Lowers the soft limit and keeps the hard one, since an unprivileged process could not raise
    // a hard limit again in the destructor.
    rlimit lim{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int);
};

TEST_F(StateTest, SaveThatFailsMidwayKeepsThePreviousFile) {
  project.open(quest());
  project.st.Game = "/games/EQ";
  project.save();
  const std::string before = readFile(stateFile());

  // 8192 characters of path cannot fit under the 4096-byte limit set below, so the write breaks
  // off partway.
  project.st.Game = std::string(8 * 1024, 'g');
  {
    // The limit holds for the whole process, so the inner block ends it before the checks and the
    // second save.
    FileSizeLimit limit(4096);
    project.save();
  }
  EXPECT_EQ(readFile(stateFile()), before);
  // No half-written file beside the state (the diagnostic log lives there too).
  EXPECT_EQ(namesIn(fs::path(stateFile()).parent_path()),
            (std::vector<std::string>{"example-quest.json", "launcher.log"}));

  project.save();  // with room again the new state arrives whole
  state back;
  decodeState(readFile(stateFile()), back);
  EXPECT_EQ(back.Game, project.st.Game);
}

TEST(WriteFileAtomic, ReplacesAndReportsFailure) {
  TempDir dir;
  std::string file = joinPath(dir.str(), "f.json");
  ASSERT_TRUE(sys::writeFileAtomic(file, "one"));
  ASSERT_TRUE(sys::writeFileAtomic(file, "two"));
  EXPECT_EQ(readFile(file), "two");
  // The missing parent folder is not created. The listing below also shows that neither the
  // replacement nor the failure left a temporary file behind.
  EXPECT_FALSE(sys::writeFileAtomic(joinPath(dir.str(), "missing/f.json"), "x"));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"f.json"});
}

// The expected mode is 0755 with the umask's bits removed: 027 gives 0750 and 077 gives 0700. A
// umask of 0 or 002 still gives 0755, so group and others never gain write access.
TEST(StateFolders, NewFoldersAre0755UnderTheUmask) {
  struct Case {
    mode_t umask;
    unsigned mode;
  } cases[] = {{002, 0755}, {022, 0755}, {0, 0755}, {077, 0700}, {027, 0750}};
  for (const auto& c : cases) {
    TempDir dir;
    // The umask belongs to the whole process. It is put back before ASSERT_TRUE, which would leave
    // the test early on a failure.
    mode_t old = ::umask(c.umask);
    auto made = sys::makeDirs(joinPath(dir.str(), "a/b"));
    ::umask(old);
    ASSERT_TRUE(made) << made.error().message;
    for (const char* rel : {"a", "a/b"})
      EXPECT_EQ(static_cast<unsigned>(fs::status(dir.path() / rel).permissions()), c.mode)
          << std::oct << c.umask << " " << rel;
  }
  TempDir dir;
  dir.write("file", "");
  // A folder that already exists counts as success, while a plain file in the middle of the path
  // is an error.
  EXPECT_TRUE(sys::makeDirs(dir.str()));
  EXPECT_FALSE(sys::makeDirs(joinPath(dir.str(), "file/sub")));
}

TEST_F(StateTest, ConfigurationFolderIsNotGroupWritable) {
  // 002 would let through group write on a folder asked for with 0777, so 0755 here shows that the
  // save path asks for less.
  mode_t old = ::umask(002);
  project.open(quest());
  project.save();
  ::umask(old);
  EXPECT_EQ(static_cast<unsigned>(fs::status(path(".config/trelkin-launcher")).permissions()), 0755u);
  EXPECT_EQ(static_cast<unsigned>(fs::status(path(".config")).permissions()), 0755u);
}

TEST(StateFolders, ConfigurationFolderFallbacks) {
  TempDir dir;
  const std::string d = dir.str(), xdg = joinPath(d, "xdg");
  struct {
    const char* xdgConfig;
    const char* home;
    std::string want;
  } cases[] = {
      {xdg.c_str(), d.c_str(), joinPath(xdg, "trelkin-launcher/q.json")},
      {nullptr, d.c_str(), joinPath(d, ".config/trelkin-launcher/q.json")},
      {nullptr, nullptr, "trelkin-launcher/q.json"},
  };
  // XDG_CONFIG_HOME wins over HOME, HOME gets .config added, and with neither set the path is
  // relative to the working folder.
  for (const auto& c : cases) {
    ScopedEnv x("XDG_CONFIG_HOME", c.xdgConfig), h("HOME", c.home);
    EXPECT_EQ(stPathIn(configFolder(), "q"), c.want);
  }
  ScopedEnv h("HOME", nullptr);
  EXPECT_EQ(project::home(), ".");
}

TEST_F(StateTest, OpenSetsPathsAndDefaults) {
  manifest m = quest();
  project.open(m);
  EXPECT_EQ(project.stPath, stateFile());
  EXPECT_EQ(project.st.Root, path("trelkin"));
  EXPECT_EQ(project.repoDir(), path("trelkin/example-quest"));
  EXPECT_EQ(project.found.english, "");
  EXPECT_EQ(project.st.Game, "");

  // An empty root in the file replaces the default, so the project folder becomes a bare relative
  // name. Opening the same project object again reads the file afresh.
  writeFile(stateFile(), R"({"root": ""})");
  project.open(m);
  EXPECT_EQ(project.repoDir(), "example-quest");
}

TEST_F(StateTest, SteamCopyIsRememberedOnceABuildHasSaved) {
  std::string steamCopy = path(".local/share/Steam/steamapps/common/Example Quest");
  installGame(steamCopy);
  project.open(quest());
  EXPECT_EQ(project.st.Game, steamCopy);
  EXPECT_EQ(project.found.english, "Found in your Steam library");

  // Until this save the folder is a find, not a choice. Afterwards open takes the same path from
  // the state file, and the text shown for it changes.
  project.save();  // as a build start does
  project.open(quest());
  EXPECT_EQ(project.st.Game, steamCopy);
  EXPECT_EQ(project.found.english, "The folder you chose before");
}

TEST_F(StateTest, BuildFolderCopyReplacesAVanishedChoice) {
  writeFile(stateFile(), R"({"game": ")" + path("gone") + R"("})");
  // This is the game folder inside the project folder under the default root. It is used because
  // the saved path "gone" does not exist.
  std::string copy = path("trelkin/example-quest/game");
  installGame(copy);
  project.open(quest());
  EXPECT_EQ(project.st.Game, copy);
  EXPECT_EQ(project.found.english, "Already in the build folder");
}

TEST_F(StateTest, ChoiceThatNoLongerHoldsTheGameIsForgotten) {
  // The folder exists but has no quest.exe, so existence alone does not keep a saved choice.
  fs::create_directories(path("old"));
  writeFile(stateFile(), R"({"game": ")" + path("old") + R"("})");
  project.open(quest());
  EXPECT_EQ(project.st.Game, "");
  EXPECT_EQ(project.found.english, "");
}

TEST_F(StateTest, LaunchersOfAnEarlierBuildAreFound) {
  std::string repo = path("trelkin/example-quest");
  // Expected are the .sh files directly in the project folder: start.cmd has the wrong extension
  // for this platform, noext has none, and x.d/run and tools.sh/y lie in subfolders. Run.SH comes
  // first because capitals sort before small letters by byte value.
  for (const char* f : {"start.sh", "start.cmd", "b.sh", "Run.SH", "a.sh", "noext", "x.d/run", "tools.sh/y"})
    writeFile(joinPath(repo, f), "x");
  project.open(quest());
  EXPECT_EQ(project.launchers, (std::vector<std::string>{joinPath(repo, "Run.SH"), joinPath(repo, "a.sh"),
                                                         joinPath(repo, "b.sh"), joinPath(repo, "start.sh")}));

  manifest m = quest();
  // With an empty Play pattern no launcher is listed, although the files are still there and the
  // same object held four a moment ago.
  m.Play.clear();
  project.open(m);
  EXPECT_TRUE(project.launchers.empty());
}

TEST(LauncherNames, ExtensionSets) {
  struct {
    const char* path;
    bool windowsWant, otherWant;
  } cases[] = {
      {"C:\\p\\Play.BAT", true, false}, {"/p/readme.txt", false, false},  {"/p/run.sh", false, true},
      {"/p/start.cmd", true, false},    {"C:\\p\\Go.lnk", true, false},   {"/p/Mac.COMMAND", false, true},
      {"/p.sh/run", false, false},      {"C:\\p.cmd\\run", false, false}, {"/p/.sh", false, true},
      {"/p/run.sh.txt", false, false},
  };
  // The extension is taken from the last path part in any letter case, so /p.sh/run does not
  // count, while a file named just .sh does. Backslashes separate parts too: C:\p.cmd\run is no
  // launcher even with the Windows set.
  for (const auto& c : cases) {
    EXPECT_EQ(isLauncherName(c.path, true), c.windowsWant) << c.path;
    EXPECT_EQ(isLauncherName(c.path, false), c.otherWant) << c.path;
  }
}
}  // namespace
