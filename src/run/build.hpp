// One build run's parameters and its log, handed from build (UI thread) to
// the build task.
#pragma once

#include <chrono>
#include <fstream>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "project/manifest.hpp"

struct job {
  std::stop_source ctx;           // stopped by the run's stop function; every download watches it
  std::string root;               // the build root
  std::string dir;                // the project folder, where the setup runs
  std::vector<source> srcs;       // downloaded in order; the project first
  std::vector<std::string> argv;  // the setup command, placeholders filled in
  uint64_t room = 0;              // free bytes asked for in the build root before the first download
};

// The run's own log file: "<root>/logs/<name>-YYYYMMDD-HHMMSS.log".
struct runLog {
  std::string path;
  std::unique_ptr<std::fstream> file;
};

// The processor architecture as the run log's header names it.
#if defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view archName = "arm64";
#else
inline constexpr std::string_view archName = "amd64";
#endif

// A moment as the names of logs and reports carry it, in local time:
// "YYYYMMDD-HHMMSS".
std::string timeStamp(std::time_t when);

// The log's file name for a project and a run started at `when` (local time).
std::string runLogName(std::string_view name, std::time_t when);

// How many run logs of one project the logs folder keeps, the newest.
inline constexpr size_t keptRunLogs = 20;

// A duration cut to whole seconds, larger units left out when zero: "0s",
// "59s", "4m0s", "1h2m3s".
std::string seconds(std::chrono::nanoseconds d);

// Why the run would be unsafe, before anything is downloaded: a repository
// not of the form owner/name (its name would make a folder the build root
// or its parent), a folder that leaves the build root, a ref that does not
// belong in an address.
Result<> checkSources(const std::vector<source>& srcs);
