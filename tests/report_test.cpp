// The failure report: made by the failure screen's button after a failed
// end-to-end build, opened as a zip and read back.
#include <sys/utsname.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "base/buildinfo.hpp"
#include "embedded.hpp"
#include "support/buildrun.hpp"
#include "support/eventually.hpp"

namespace fs = std::filesystem;

namespace {
// A zip's entries in their order: name and content.
std::vector<std::pair<std::string, std::string>> entriesOf(const fs::path& zipPath) {
  std::vector<std::pair<std::string, std::string>> entries;
  int error = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) {
    ADD_FAILURE() << "not a zip: " << zipPath << " (libzip error " << error << ")";
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); i++) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    std::string content(st.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_fread(file, content.data(), st.size);
    zip_fclose(file);
    entries.emplace_back(st.name, std::move(content));
  }
  zip_discard(archive);
  return entries;
}

// The "key: value" lines of system.txt before its listing of files.
std::map<std::string, std::string> factsOf(const std::string& systemText) {
  std::map<std::string, std::string> facts;
  std::istringstream lines(systemText);
  for (std::string line; std::getline(lines, line) && line != "required files:";) {
    auto colon = line.find(": ");
    facts[line.substr(0, colon)] = colon == std::string::npos ? "" : line.substr(colon + 2);
  }
  return facts;
}

// A build of the "fails" fixture run to the failure screen, with xdg-open
// standing in by a script that records what it was asked to open.
struct FailedBuild : BuildHarness {
  TempDir bin;
  fs::path opened = bin.path() / "opened";
  ScopedEnv path{"PATH", (bin.str() + ":/usr/bin:/bin").c_str()};

  FailedBuild() {
    auto opener = bin.write("xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + ".part'\nmv '" +
                                            opened.string() + ".part' '" + opened.string() + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    serveSetup("fails");
    app->build();
    runToEnd();
  }

  // Presses "Save a report" on the failure screen.
  void saveReport() { app.click(380 + 80, 518 + 20); }
};

// Whether the bytes hold the text anywhere.
bool holds(const std::string& bytes, std::string_view text) { return bytes.find(text) != std::string::npos; }
}  // namespace

TEST(Report, AFailedBuildsReportHoldsItsFilesAndOnlyTheNamesOfTheGamesFiles) {
  ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", "fr_CA.UTF-8");
  FailedBuild h;
  ASSERT_EQ(h.app->scr, scFail);
  const std::string gameBytes = "the game's own bytes";
  h.home.write("game/HARBOR.EXE", gameBytes);
  h.home.write("game/data/two.pak", gameBytes + ", more of them");
  h.home.write("game/SAVE.DAT", "a saved game");

  h.saveReport();
  auto logs = fs::path(h.root) / "logs";
  std::smatch found;
  ASSERT_TRUE(std::regex_match(h.app->msg, found, std::regex("Report saved as (.*/harbor-lights-report-\\d{8}-\\d{6}\\.zip)")))
      << h.app->msg;
  fs::path report = found[1].str();
  EXPECT_EQ(report.parent_path(), logs);
  ASSERT_TRUE(eventually([&] { return fs::exists(h.opened); }));
  EXPECT_EQ(readFile(h.opened), logs.string());

  auto entries = entriesOf(report);
  std::vector<std::string> names;
  for (const auto& [name, content] : entries) names.push_back(name);
  std::string runLog = fs::path(h.app->logPath).filename().string();
  ASSERT_EQ(names, (std::vector<std::string>{"system.txt", runLog, "launcher.log", "launcher.json", "state.json"}));
  EXPECT_EQ(entries[1].second, readFile(h.app->logPath));
  EXPECT_TRUE(holds(entries[1].second, "Setup stopped: missing game file"));
  EXPECT_TRUE(holds(entries[2].second, "setup exit 3: Missing game file"));
  EXPECT_EQ(entries[3].second, embedded::manifest());
  EXPECT_EQ(entries[4].second, readFile(h.app->stPath));
  for (const auto& [name, content] : entries) {
    EXPECT_FALSE(holds(content, gameBytes)) << name;
    EXPECT_FALSE(holds(content, "a saved game")) << name;
    EXPECT_FALSE(holds(content, "SAVE.DAT")) << name;
  }

  const std::string& system = entries[0].second;
  auto facts = factsOf(system);
  std::vector<std::string> keys;
  for (const auto& [key, value] : facts) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"architecture", "build root", "commit", "display scale", "free space",
                                            "game folder", "game found", "locale", "project", "system", "version"}));
  struct utsname uts;
  ASSERT_EQ(uname(&uts), 0);
  EXPECT_TRUE(facts["system"].starts_with(std::string("Linux ") + uts.release)) << facts["system"];
  EXPECT_TRUE(facts["architecture"].ends_with(std::string(" program on ") + uts.machine)) << facts["architecture"];
  EXPECT_EQ(facts["version"], build::version);
  EXPECT_EQ(facts["commit"], commit);
  EXPECT_EQ(facts["project"], "trelkin-examples/harbor-lights at " + commit);
  EXPECT_EQ(facts["build root"], h.root);
  EXPECT_TRUE(std::regex_match(facts["free space"], std::regex("\\d+ bytes \\(\\d+\\.\\d GiB\\)"))) << facts["free space"];
  EXPECT_EQ(facts["display scale"], "1");
  EXPECT_EQ(facts["locale"], "fr_CA.UTF-8");
  EXPECT_EQ(facts["game folder"], h.game);
  EXPECT_EQ(facts["game found"], h.app->found);
  EXPECT_TRUE(system.ends_with("required files:\n"
                               "  HARBOR.EXE|harbor.exe\n"
                               "    HARBOR.EXE: " + std::to_string(gameBytes.size()) + " bytes\n"
                               "  data/*.pak\n"
                               "    data/one.pak: 3 bytes\n"
                               "    data/two.pak: " + std::to_string(gameBytes.size() + 14) + " bytes\n"))
      << system;

  // Nothing else was left in the folder, such as a half-written zip.
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(logs)) files.push_back(e.path());
  std::ranges::sort(files);
  EXPECT_EQ(files, (std::vector<fs::path>{logs / runLog, report}));
}

TEST(Report, AReportThatCannotBeWrittenSaysSoAndOpensNothing) {
  FailedBuild h;
  fs::remove_all(fs::path(h.root) / "logs");
  h.home.write("trelkin/logs", "a file where the folder should be");
  h.saveReport();
  EXPECT_TRUE(h.app->msg.starts_with("Couldn't save the report: ")) << h.app->msg;
  EXPECT_FALSE(fs::exists(h.opened));
}
