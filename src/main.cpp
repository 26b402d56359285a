// Entry point: the command line, the start entry of the diagnostic log, the
// application record, then the window's frame loop.
#include <cstdio>

#include "app.hpp"
#include "buildinfo.hpp"
#include "fatal.hpp"
#include "flags.hpp"
#include "sys.hpp"

int main(int argc, char** argv) {
  auto args = sys::arguments(argc, argv);
  std::string self = args.empty() ? "" : args[0];
  if (!args.empty()) args.erase(args.begin());
  parsed flags = parseFlags(args, build::all == "true");
  if (flags.exitCode >= 0) {
    std::fputs(flags.output.c_str(), stderr);
    return flags.exitCode;
  }
  guard([&] {
    note("start " + self + " " + std::string(build::version) + " (" + commit + ")");
    auto app = newApp(flags.opts.all);
    if (!app) fatal(app.error());
    (*app)->shots = flags.opts.shots;
  });
  return 0;
}
