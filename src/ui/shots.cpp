// Screenshot mode: every eighth update sets up the next scene with sample
// data, and the frame that completes it is saved as screen-N.png. Scene j is
// prepared at update 8j+1 and saved by the first draw after update 8j+7.
#include <fstream>

#include "app/app.hpp"
#include "base/i18n.hpp"
#include "platform/canvas.hpp"
#include "base/sys.hpp"

namespace {
const std::string firstTitle = "Lantern Bay";
const std::string secondTitle = "Tidewatch";
const std::string stepText = secondTitle + ": finding every function (about 15 minutes, once)";
const std::string reason =
    "the C++ compiler toolset did not install; install the \"Desktop development with C++\" workload "
    "in the Visual Studio Installer and run setup.cmd again.";

std::deque<std::string> sampleLines() {
  return {"[2/11] Copying your copy of " + firstTitle + " into game\\",
          "  Already in game\\ (skipping).",
          "",
          "[3/11] " + secondTitle + ": analysing TIDE.EXE (seconds)",
          "  Already done (skipping).",
          "",
          "[4/11] " + stepText,
          "  Reading the code sections..."};
}

// A library folder with an empty file for the first alternative of each
// required file, wildcards made concrete and subfolders made, so that the
// first picture shows the game as found. Failures only leave files out.
std::string fakeSteamGame(const manifest& m) {
  std::string dir = joinPath(joinPath(sys::tempDir(), "SteamLibrary/steamapps/common"), m.Game.Steam);
  (void)sys::makeDirs(dir);
  for (const auto& required : m.Game.Files) {
    std::string file;
    std::string_view first = alternatives(required).front();  // views into required
    for (char c : first)
      file += c == '*' ? std::string("game") : c == '?' ? std::string("x") : std::string(1, c);
    std::string path = joinPath(dir, file);
    (void)sys::makeDirs(utf8Path(fsPath(path).parent_path()));
    std::ofstream{fsPath(path)};
  }
  return dir;
}

// The ids of every fourth choice, starting with the first.
std::vector<std::string> everyFourthChoice(const manifest& m) {
  std::vector<std::string> ids;
  for (size_t i = 0; i < m.Choices.size(); i += 4) ids.push_back(m.Choices[i].ID);
  return ids;
}
}  // namespace

void App::shotScene() {
  if (kit.frame % 8 != 1) return;
  if (view.scr == scPick) {
    view.quitting = screenshots.shotN > 0;
    return;
  }
  auto l = live.lock();
  l->start = std::chrono::steady_clock::now() - std::chrono::seconds(754);
  l->lines = sampleLines();
  l->step = 4;
  l->steps = 11;
  l->stepText = ::stepText;
  view.msg.clear();
  switch (screenshots.shotN) {
    case 0:
      view.scr = scStart;
      project.st.Game = fakeSteamGame(project.m);
      project.found = i18n::said("Found in your Steam library");
      break;
    case 1:
      view.scr = scStart;
      project.st.Game.clear();
      break;
    case 2:
    case 3:
      view.scr = scWork;
      view.details = screenshots.shotN == 3;
      break;
    case 4:
      view.scr = scDone;
      project.launchers = {joinPath(project.repoDir(), secondTitle + " (trelkin).cmd"),
                           joinPath(project.repoDir(), firstTitle + " (trelkin).cmd")};
      break;
    case 5:
      view.scr = scFail;
      logPath = "x";
      l->reason = {::reason, ::reason};
      for (std::string line : {"", "[1/11] Checking the tools the pipeline needs", "  Python 3.12: found.",
                               "  MSVC build tools: missing.", "  Install the MSVC build tools now? [Y/n] y", ""})
        l->lines.push_back(line);
      l->lines.push_back("Setup stopped: " + ::reason);
      break;
    case 6:
      if (project.m.Choices.empty()) {
        view.quitting = true;
        break;
      }
      view.scr = scChoose;
      project.st.Picked = everyFourthChoice(project.m);
      break;
    default:
      view.quitting = true;
  }
}

void App::saveShot(platform::Canvas& dst) {
  (void)sys::makeDirs(screenshots.shots);
  (void)dst.writePNG(joinPath(screenshots.shots, "screen-" + std::to_string(screenshots.shotN) + ".png"));
  screenshots.shotN++;
}
