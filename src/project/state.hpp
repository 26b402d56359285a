// The saved per-project state: where the project builds, where the game copy
// is, what was last built and which choices were ticked. One JSON file per
// project in "trelkin-launcher" under the configuration folder. And the
// open project: its manifest, state, game folder and launchers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/i18n.hpp"
#include "manifest.hpp"

struct state {
  std::string Root;   // the build root
  std::string Game;   // the user's game copy; empty when none is known
  std::string Built;  // the revision of the last successful build
  // Ticked choice ids in ticking order; nullopt is written as null (never
  // ticked or cleared), an empty list as [].
  std::optional<std::vector<std::string>> Picked;
};

namespace project {
// The user's home folder, or "." when it cannot be determined.
std::string home();
}  // namespace project

// Where state files live: the configuration folder, else the home folder, else ".".
std::string configFolder();
// The state file of the project called name, under the configuration folder cfg.
std::string stPathIn(std::string_view cfg, std::string_view name);

// The file's bytes: keys in declaration order, two-space indentation, one
// array element per line, <, > and & escaped, no line feed at the end.
std::string encodeState(const state& st);
// Reads a state file over st: keys match case-insensitively, unknown keys are
// ignored, a missing, null or wrongly typed value leaves its field alone, and
// bytes that are not a JSON object change nothing.
void decodeState(std::string_view bytes, state& st);

// The extension of a path's last element (a slash or a backslash ends it),
// dot included; empty when that element has no dot.
std::string_view extension(std::string_view path);

// Whether a launcher match has an accepted extension (".cmd", ".lnk", ".bat"
// on Windows; ".sh", ".command" elsewhere), compared ignoring case.
bool isLauncherName(std::string_view path, bool forWindows);

enum class folderFor;

// The project the window shows. Nothing here is saved until a build starts.
struct currentProject {
  manifest m;
  state st;
  std::string stPath;
  i18n::Words found;  // how the game folder in st was found: for the log and the report, and shown
  std::vector<std::string> launchers;

  // Makes next the open project: reads its state file, decides which game
  // folder to use (noted in the log) and finds its launchers.
  void open(const manifest& next);
  // The project folder: the build root joined with the manifest's name.
  std::string repoDir() const;
  // Writes st to stPath; failures are ignored.
  void save() const;
  // Replaces launchers with the accepted matches of the manifest's play
  // pattern in the project folder, sorted by byte value.
  void findLaunchers();
  // The setup command for this system with {game} and {choices} filled in.
  std::vector<std::string> setupCommand() const;
  // Uses p as the game folder (when isGame accepts it) or as the build
  // root; empty text when it was taken, else why it was refused (folders.cpp).
  std::string takeFolder(folderFor what, std::string p);
};
