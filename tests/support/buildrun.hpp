// A build run end to end without a window: the local server standing in for
// every GitHub host, a game copy for the embedded manifest and a build root
// in a temporary folder, and a headless App set to use them. The helper
// source is always served.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "support/headless.hpp"
#include "support/httpserver.hpp"

struct BuildHarness {
  HttpServer server;
  ScopedEnv web{"TRELKIN_WEB_HOST", server.base().c_str()};
  ScopedEnv api{"TRELKIN_API_HOST", server.base().c_str()};
  ScopedEnv raw{"TRELKIN_RAW_HOST", server.base().c_str()};
  TempDir home;
  HeadlessApp app;
  std::string game = (home.path() / "game").string();
  std::string root = (home.path() / "trelkin").string();

  BuildHarness();

  // Serves a fixture project as the project's own source.
  void serveSetup(const std::string& fixture);
  // Serves fixture, lets a setup that waits for "go" carry on at once, and
  // starts a run with the window in front of others or behind them.
  void startRun(const std::string& fixture, bool focused);
  std::filesystem::path project() { return std::filesystem::path(app->project.repoDir()); }

  bool running();
  std::string reason();  // as the failure screen shows it
  std::vector<std::string> lines();
  // launcher.log's whole text.
  std::string diagnostics();

  // Drives the loop until the run has ended and the UI thread has taken its end.
  void runToEnd();
};
