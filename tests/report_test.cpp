// The failure report: made by the failure screen's button after a failed
// end-to-end build, opened as a zip and read back.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "base/buildinfo.hpp"
#include "run/report.hpp"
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
  // Drives the loop until the message line says how the save went, and a
  // saved report's folder was opened.
  bool saveEnds() {
    return eventually([&] {
      app->Update();
      return (app->view.msg.starts_with("Report saved as ") && fs::exists(opened)) ||
             app->view.msg.starts_with("Couldn't save");
    });
  }
  // The path of the zip the message line names.
  fs::path saved() { return app->view.msg.substr(std::string_view("Report saved as ").size()); }
};

// Whether the bytes hold the text anywhere.
bool holds(const std::string& bytes, std::string_view text) { return bytes.find(text) != std::string::npos; }
}  // namespace

TEST(Report, AFailedBuildsReportHoldsItsFilesAndOnlyTheNamesOfTheGamesFiles) {
  ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", "fr_CA.UTF-8");
  FailedBuild h;
  ASSERT_EQ(h.app->view.scr, scFail);
  const std::string gameBytes = "the game's own bytes";
  h.home.write("game/HARBOR.EXE", gameBytes);
  h.home.write("game/data/two.pak", gameBytes + ", more of them");
  h.home.write("game/SAVE.DAT", "a saved game");

  h.saveReport();
  ASSERT_TRUE(h.saveEnds());
  auto logs = fs::path(h.root) / "logs";
  std::smatch found;
  ASSERT_TRUE(std::regex_match(h.app->view.msg, found,
                               std::regex("Report saved as (.*/harbor-lights-report-\\d{8}-\\d{6}\\.zip)")))
      << h.app->view.msg;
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
  EXPECT_EQ(entries[4].second, readFile(h.app->project.stPath));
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
  EXPECT_EQ(facts["version"], buildinfo::version);
  EXPECT_EQ(facts["commit"], commit);
  EXPECT_EQ(facts["project"], "trelkin-examples/harbor-lights at " + commit);
  EXPECT_EQ(facts["build root"], h.root);
  EXPECT_TRUE(std::regex_match(facts["free space"], std::regex("\\d+ bytes \\(\\d+\\.\\d GiB\\)"))) << facts["free space"];
  EXPECT_EQ(facts["display scale"], "1");
  EXPECT_EQ(facts["locale"], "fr_CA.UTF-8");
  EXPECT_EQ(facts["game folder"], h.game);
  EXPECT_EQ(facts["game found"], h.app->project.found.english);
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
  ASSERT_TRUE(h.saveEnds());
  EXPECT_TRUE(h.app->view.msg.starts_with("Couldn't save the report: ")) << h.app->view.msg;
  EXPECT_FALSE(fs::exists(h.opened));
}

// The report is made on a task of its own: the press returns at once, the
// screen says the report is being saved and its button is off until the
// save ends. The run log here is a pipe, so the save waits for the test.
TEST(Report, SavedWhileTheWindowGoesOnWithTheButtonOff) {
  FailedBuild h;
  const fs::path log = h.app->logPath;
  fs::remove(log);
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  std::atomic<bool> release = false;
  std::thread writer([&] {
    int fd = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) fd = open(log.c_str(), O_WRONLY | O_NONBLOCK);
    // A save on the UI thread would never let the test release it: it goes on after a while.
    while (!release && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (fd >= 0) (void)!write(fd, "the run's output\n", 17);
    if (fd >= 0) close(fd);
  });
  h.saveReport();
  EXPECT_EQ(h.app->view.msg, "Saving the report\u2026");
  h.app.draw();
  EXPECT_FALSE(h.app.registered({380, 518, 540, 558})) << "the button is off while saving";
  release = true;
  EXPECT_TRUE(h.saveEnds());
  writer.join();
  ASSERT_TRUE(h.app->view.msg.starts_with("Report saved as ")) << h.app->view.msg;
  EXPECT_EQ(entriesOf(h.saved()).at(1).second, "the run's output\n");
  h.app.draw();
  EXPECT_TRUE(h.app.registered({380, 518, 540, 558})) << "and on again after it";
}

// Two saves in one second keep both reports: a name already taken gets
// -2, -3, ... The names of the next seconds are taken beforehand, so the
// second the save happens in does not matter.
TEST(Report, ANameTakenGetsTheNextNumber) {
  struct Case {
    std::vector<std::string> taken;
    std::string suffix;
  } cases[] = {{{}, ""}, {{""}, "-2"}, {{"", "-2"}, "-3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    FailedBuild h;
    std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 30; t++)
      for (const auto& suffix : c.taken) {
        std::string name = reportName("harbor-lights", t);
        h.home.write("trelkin/logs/" + name.substr(0, name.size() - 4) + suffix + ".zip", "an earlier report");
      }
    h.saveReport();
    ASSERT_TRUE(h.saveEnds());
    std::string saved = h.saved().filename().string();
    EXPECT_TRUE(std::regex_match(saved, std::regex("harbor-lights-report-\\d{8}-\\d{6}" + c.suffix + "\\.zip"))) << saved;
    EXPECT_EQ(entriesOf(h.saved()).size(), 5u);
  }
}

// A run log is kept whole up to 10 MiB; a longer one keeps its first 2 MiB
// and its last 8 MiB, with a line between saying how much was left out.
TEST(Report, ALongRunLogKeepsItsStartAndItsEnd) {
  constexpr size_t head = 2 << 20, tail = 8 << 20;
  for (size_t size : {head + tail, head + tail + 1, head + tail + 3000}) {
    SCOPED_TRACE(size);
    FailedBuild h;
    std::string text(size, '\0');
    for (size_t i = 0; i < size; i++) text[i] = static_cast<char>('a' + i * 7 % 26);
    h.home.write(fs::path(h.app->logPath).lexically_relative(h.home.path()).string(), text);
    h.saveReport();
    ASSERT_TRUE(h.saveEnds());
    ASSERT_TRUE(h.app->view.msg.starts_with("Report saved as ")) << h.app->view.msg;
    std::string kept = entriesOf(h.saved()).at(1).second;
    std::string want = text;
    if (size > head + tail)
      want = text.substr(0, head) + "\n[" + std::to_string(size - head - tail) + " bytes of this log left out here]\n" +
             text.substr(size - tail);
    EXPECT_TRUE(kept == want) << kept.size() << " bytes kept of " << size;
  }
}
