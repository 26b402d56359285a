/*
 * Sets up a headless App with a game copy, a build root and local project sources, then drives a
 * build to its end. serveSetup or startRun must supply the project's source before the build asks
 * for it, and runToEnd plays the part of the UI loop.
 */
#include "support/buildrun.hpp"

#include "base/buildinfo.hpp"
#include "base/fatal.hpp"
#include "support/archives.hpp"
#include "support/eventually.hpp"

BuildHarness::BuildHarness() {
  home.write("game/HARBOR.EXE", "exe");
  home.write("game/data/one.pak", "pak");
  app->project.st.Root = root;
  app->project.st.Game = game;
  serveProject(server, "trelkin-examples/harbor-tools", "main", fixtureProject("harbor-tools"));
}

void BuildHarness::serveSetup(const std::string& fixture) {
  serveProject(server, app->project.m.Repo, commit, fixtureProject(fixture));
}

void BuildHarness::startRun(const std::string& fixture, bool focused) {
  serveSetup(fixture);
  // Written before the build starts, so a setup that waits for this file finds it at once.
  home.write("trelkin/harbor-lights/go", "");
  app->win.focused = focused;
  app->build();
}

bool BuildHarness::running() {
  return app->live.lock()->running;
}

std::string BuildHarness::reason() {
  return app->live.lock()->reason.shown;
}

std::vector<std::string> BuildHarness::lines() {
  // Copies the lines while the lock is held, as the run may still be adding some.
  auto live = app->live.lock();
  return {live->lines.begin(), live->lines.end()};
}

std::string BuildHarness::diagnostics() { return readFile(logPath()); }

void BuildHarness::runToEnd() {
  ASSERT_TRUE(eventually(
      [&] {
        app->Update();
        return !running();
      },
      patience));
  // The run may end just after the last Update looked, so one more lets the UI side take the end.
  app->Update();
}
