// The application record: the one App, shared by the UI thread and every
// background task. Fields marked [mu] are touched only while holding mu;
// every other field belongs to the UI thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "all.hpp"
#include "color.hpp"
#include "error.hpp"
#include "manifest.hpp"
#include "state.hpp"

namespace term {
class Proc;
}
namespace platform {
struct FontSource;
struct Face;
}  // namespace platform

enum screen : int64_t { scStart = 0, scWork = 1, scDone = 2, scFail = 3, scChoose = 4, scPick = 5 };

// Face kinds: they index App::srcs.
enum faceKind : int { regular = 0, bold = 1, mono = 2 };

// The window's logical size.
constexpr int LW = 900, LH = 580;

// An integer rectangle in logical pixels; maxima are exclusive.
struct irect {
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool empty() const { return minX >= maxX || minY >= maxY; }
  bool contains(int x, int y) const { return minX <= x && x < maxX && minY <= y && y < maxY; }
};

// A clickable rectangle and the action run on the UI thread when it is clicked.
struct hit {
  irect r;
  std::function<void()> fn;
};

// The accent colour until a manifest gives another.
constexpr Color defaultAccent = rgb(0xd0342c);

struct App {
  manifest m;
  state st;
  std::string stPath;
  Color accent = defaultAccent;
  screen scr = scStart;  // UI; written under mu by the build start, cancel and screenshots
  std::string found;     // how the game folder in st was found
  std::string msg;       // the message line at the foot of the window
  bool details = false;
  double k = 1;
  std::map<std::pair<int, int>, std::shared_ptr<platform::Face>> faces;  // (size key, kind)
  std::array<std::shared_ptr<platform::FontSource>, 3> srcs;
  int64_t frame = 0;
  std::vector<hit> hits;
  std::vector<hit> nextHits;
  bool hover = false;
  irect clip;

  std::mutex mu;
  std::vector<std::string> lines{""};                   // [mu] never empty
  int64_t step = 0, steps = 0;                          // [mu]
  std::string stepText;                                 // [mu]
  std::chrono::steady_clock::time_point start;          // [mu]
  std::shared_ptr<term::Proc> proc;                     // [mu]
  std::function<void()> stop;                           // [mu]
  bool running = false;                                 // [mu]
  bool cancelled = false;                               // [mu]
  std::string reason;                                   // [mu]
  std::string logPath;                                  // the current build's log
  std::string newTag, newURL;                           // [mu]
  std::vector<std::function<void()>> later;             // [mu] the UI queue

  std::vector<std::string> launchers;
  std::string shots;
  int64_t shotN = 0;
  bool quitting = false;
  std::optional<std::vector<entry>> games;  // set only in the all-games mode
  std::vector<bool> isBuilt;
  std::string plat;
  double scroll = 0;
  int64_t picking = 0;

  // --- frame loop and UI queue (app.cpp) ---
  // --- window frame and screens (ui/) ---
  // --- saved state, build folders, launchers (state.cpp) ---
  // Makes m the current manifest: state, game folder, first screen.
  void load(const manifest& m);
  // The project folder: the build root joined with the manifest's name.
  std::string repoDir() const;
  // Writes st to stPath; failures are ignored.
  void save() const;
  // Replaces launchers with the accepted matches of the manifest's play
  // pattern in the project folder, sorted by byte value.
  void findLaunchers();
  // --- build output (output.cpp) ---
  // Writes text to the run's log (CRs as LFs), then, under mu, into lines;
  // a finished step line sets step, steps and stepText. Never under mu.
  void out(std::string_view text, std::ostream* log);
  // Records why the run failed, under mu.
  void setReason(std::string text);
  // --- all-games catalog (all.cpp) ---
  // Shows the all-games picker.
  void toPicker();
};

// Builds the record for the single-game mode or the all-games catalog.
Result<std::unique_ptr<App>> newApp(bool allGames);
