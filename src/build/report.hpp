// The failure report: one zip in the build root's logs folder holding what a
// project's maintainers ask for first when a build fails: the run's log,
// launcher.log, the manifest and the saved state as the program read them,
// and system.txt. Of the game it names the required files and their sizes;
// nothing of the game itself goes in.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "base/error.hpp"

struct App;

// What the system says of itself (report_posix.cpp, report_windows.cpp).
struct systemFacts {
  std::string system;   // name and version, e.g. "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))"
  std::string machine;  // the processor's architecture as the system names it
  std::string locale;   // the user's language and region, e.g. "en_GB.UTF-8", "en-GB"
};
systemFacts aboutSystem();

// The report's file name: "<name>-report-YYYYMMDD-HHMMSS.zip", local time.
std::string reportName(std::string_view name, std::time_t when);

// Writes the report of the app's last run into "<root>/logs" and returns its
// path. The zip is made in memory and replaces the file in one step, so a
// failure never leaves part of one.
Result<std::string> saveReport(const App& app);
