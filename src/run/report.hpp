// The failure report: one zip in the build root's logs folder holding what a
// project's maintainers ask for first when a build fails: the run's log,
// launcher.log, the manifest and the saved state as the program read them,
// and system.txt. Of the game it names the required files and their sizes;
// nothing of the game itself goes in. A run log longer than 10 MiB keeps
// its first 2 MiB and its last 8 MiB, where a failure shows.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

// What the system says of itself (report_posix.cpp, report_windows.cpp).
struct systemFacts {
  std::string system;   // name and version, e.g. "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))"
  std::string machine;  // the processor's architecture as the system names it
  std::string locale;   // the user's language and region, e.g. "en_GB.UTF-8", "en-GB"
};
systemFacts aboutSystem();

// The report's file name: "<name>-report-YYYYMMDD-HHMMSS.zip", local time.
std::string reportName(std::string_view name, std::time_t when);

// What a report is made from, copied on the UI thread, so that the report
// can be made on a task of its own while the window goes on.
struct reportSource {
  std::string name;                // the project's, for the file name
  std::string project;             // repository and revision
  std::string root, game, found;   // the build root, the game folder and how it was found
  std::string scale;               // the display scale
  std::vector<std::string> required;  // the game's required files as the manifest names them
  std::string manifest;            // launcher.json's text
  std::string runLog, stateFile;   // paths; the run log's may be empty
};

// The display scale as a report gives it: "1", "1.5".
std::string scaleText(double k);

// Writes the report into "<root>/logs" and returns its path. The files go
// into the zip from disk, a block at a time, and the zip appears whole or
// not at all. A name already taken gets "-2", "-3", ... before ".zip".
Result<std::string> saveReport(const reportSource& source);
