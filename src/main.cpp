// Entry point: the command line, the start entry of the diagnostic log, the
// player's language, the application record, then the window's frame loop;
// after its first frame the record starts what the frame need not wait for
// (a build when asked, the update check). The process ends as soon as the loop does.
#include <SDL_main.h>  // on Windows main becomes SDL_main, called from SDL's WinMain

#include <cstdio>
#include <cstdlib>

#include "alert.hpp"
#include "app/app.hpp"
#include "base/buildinfo.hpp"
#include "base/fatal.hpp"
#include "base/i18n.hpp"
#include "base/starttrace.hpp"
#include "net/fetch.hpp"
#include "console.hpp"
#include "flags.hpp"
#include "language.hpp"
#include "platform/display.hpp"
#include "platform/loop.hpp"
#include "base/sys.hpp"

namespace {
// The record lives until the process ends: background tasks still running
// at exit refer to it.
App* theApp = nullptr;

// The window, or without a display the headless loop for screenshots.
Result<> runLoop(App& app) {
  platform::WindowSettings settings{.size = {LW, LH}, .ticksPerSecond = 30, .id = std::string(buildinfo::appId)};
  auto shown = platform::runWindow(settings, app.win, app.callbacks());
  if (shown || app.screenshots.shots.empty()) return shown;
  note("no window (" + shown.error().message + "): screenshots without a display");
  return platform::runHeadless(settings, app.win, app.callbacks());
}
}  // namespace

int main(int argc, char** argv) {
  starttrace::step("main");
  platform::useUtf8Locale();
  auto args = sys::arguments(argc, argv);
  std::string self = args.empty() ? "" : args[0];
  if (!args.empty()) args.erase(args.begin());
  parsed flags = parseFlags(args, buildinfo::all == "true");
  if (flags.exitCode >= 0) {
    printForUser(flags.output);
    return flags.exitCode;
  }
  setAlert(alert);
  guard([&] {
    note("start " + self + " " + std::string(buildinfo::version) + " (" + commit + ")");
    language::start(i18n::systemLanguages(), embedded::catalogues(), sys::cacheDir());
    starttrace::step("language");
    auto app = newApp(flags.opts.all);
    if (!app) fatal(app.error());
    theApp = app->release();
    theApp->screenshots.shots = flags.opts.shots;
    theApp->buildAtStart = flags.opts.build;
    starttrace::step("record made");
    if (auto r = runLoop(*theApp); !r) fatal(r.error());
  });
  // Background tasks (a download, the update check) may still be running
  // and using the libraries' global state: static destructors must not run
  // under them. Every log entry is already written; only stdio may buffer.
  std::fflush(nullptr);
  std::_Exit(0);
}
