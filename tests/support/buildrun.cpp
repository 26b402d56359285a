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
  home.write("trelkin/harbor-lights/go", "");
  app->win.focused = focused;
  app->build();
}

bool BuildHarness::running() {
  std::lock_guard lock(app->mu);
  return app->running;
}

std::string BuildHarness::reason() {
  std::lock_guard lock(app->mu);
  return app->reason;
}

std::vector<std::string> BuildHarness::lines() {
  std::lock_guard lock(app->mu);
  return {app->lines.begin(), app->lines.end()};
}

std::string BuildHarness::diagnostics() { return readFile(logPath()); }

void BuildHarness::runToEnd() {
  ASSERT_TRUE(eventually(
      [&] {
        app->Update();
        return !running();
      },
      patience));
  app->Update();
}
