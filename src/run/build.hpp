// The build run: its parameters and its log, made on the UI thread; the
// build task's work (the downloads, the setup and its output) and its end;
// the cancel. These functions only change the shared run state and the
// files; the shell turns their outcome into a screen and a message.
#pragma once

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "base/locked.hpp"
#include "live.hpp"
#include "project/manifest.hpp"
#include "project/state.hpp"

struct job {
  std::stop_source ctx;           // stopped by the run's stop function; every download watches it
  std::string root;               // the build root
  std::string dir;                // the project folder, where the setup runs
  std::vector<source> srcs;       // downloaded in order; the project first
  std::vector<std::string> argv;  // the setup command, placeholders filled in
  uint64_t room = 0;              // free bytes asked for in the build root before the first download
  // Tests only: runs on the build task between the setup's start and proc
  // being set, to hold the run at that moment.
  std::function<void()> afterStart = {};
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
// "59s", "4m0s", "1h2m3s"; a negative one is "0s".
std::string seconds(std::chrono::nanoseconds d);

// Why the run would be unsafe, before anything is downloaded: a repository
// not of the form owner/name (its name would make a folder the build root
// or its parent), a folder that leaves the build root, a ref that does not
// belong in an address.
Result<> checkSources(const std::vector<source>& srcs);

// The project itself at revision, then the manifest's further sources.
std::vector<source> sourcesOf(const manifest& m, const std::string& revision);

// Creates the run's log in "<root>/logs" with its header (the project at
// revision, the game folder) and removes the project's logs beyond the kept
// number; nullptr when it cannot be created.
std::shared_ptr<runLog> openRunLog(const job& j, const manifest& m, const std::string& revision,
                                   const std::string& game, std::time_t when);

namespace run {
// Run number ended ended with code on the build task: the setup's exit code,
// -1 when the run failed before it, -2 when it was cancelled.
using Ended = std::function<void(int64_t code, int64_t ended)>;

// Sets the shared state for a run of j about to start: progress and output
// cleared, running, a new run number, cancelled cleared, stop set to stop
// j's downloads.
void begin(Live& live, const job& j);

// The build task: runBuild, then finish with a note on a nearly full disk
// when the setup failed. ended is queued for the UI thread.
void carryOut(Locked<Live>& live, const job& j, runLog* log, Ended ended);

// The build task's work: the downloads, the setup and its output. The
// setup's exit code, -1 when the run failed before it (reason set), -2 when
// a download was cancelled. log may be null.
int64_t runBuild(Locked<Live>& live, const job& j, runLog* log);

// Downloads one source of the run, its figures on the step line; the
// download's errors as fetch gives them once its retries are spent. Each
// wait to try again shows on the step line and takes a line of the log.
Result<> download(Locked<Live>& live, const job& j, const source& s, std::ostream* log = nullptr);

// Ends a run on the build task: the reason, the log's trailer, the
// diagnostic line, and ended queued for the UI thread. The lock is not held
// while the files are written; running turns false, in the same locked
// step that queues ended, only once they are, so no frame sees a finished
// run without its end queued and a finished run's files are whole. log may
// be null; roomNote, when not empty, follows the reason (a failed setup on
// a nearly full disk).
void finish(Locked<Live>& live, int64_t code, runLog* log, const i18n::Words& roomNote, const Ended& ended);

// Stops the running build: marks it cancelled, stops its downloads, and
// kills the setup on a task of its own.
void cancel(Locked<Live>& live);

// Before the program exits: cancels a running build and kills the setup's
// whole process tree, waiting up to 10 seconds for a setup that has started
// but is not yet in proc (or for the run's end), since the setup's children
// would outlive the program.
void killBeforeExit(Locked<Live>& live);
}  // namespace run
