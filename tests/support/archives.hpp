// GitHub source archives for the local stand-in server: a zip made on the
// fly, at each request, from a fixture folder (file modes kept), served at
// the address the program asks for; and downloads that stall, for tests that
// stop a run (or close the program) in the middle of one.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "support/httpserver.hpp"

// The zip of folder's tree with every entry under the top folder `top`, as
// GitHub makes them: folders first, then files, each with its Unix mode.
std::string zipFolder(const std::filesystem::path& folder, const std::string& top);

// Answers the archive address of repo (owner/name) at ref with the zip of
// folder, made when it is asked for, so changes to the folder show.
void serveProject(HttpServer& server, const std::string& repo, const std::string& ref,
                  const std::filesystem::path& folder);

// Answers the archive address of repo at ref with the first 64 KiB of an
// archive that never ends: the rest stalls until the server stops.
void serveStalled(HttpServer& server, const std::string& repo, const std::string& ref);

// The archive address's path for repo at ref as the server sees it (decoded).
std::string archivePath(const std::string& repo, const std::string& ref);

// A fixture project under tests/data/projects/ of the source tree.
std::filesystem::path fixtureProject(const std::string& name);

// How long a build or a window may take on a busy machine or under a sanitizer.
inline constexpr std::chrono::seconds patience{60};

// The example project from the local stand-in for GitHub, its setup's first
// step lasting until "go" appears in the project folder; a game copy and a
// build root in a temporary home.
class FromStart : public LocalGitHub {
 protected:
  TempDir home;
  void SetUp() override;
  std::string game() const { return (home.path() / "game").string(); }
  std::string root() const { return (home.path() / "trelkin").string(); }
  void letTheSetupFinish() const { home.write("trelkin/harbor-lights/go", ""); }
};
