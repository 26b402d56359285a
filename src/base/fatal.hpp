// The diagnostic log launcher.log and the one way the program ends itself
// with a failure. Each entry is "<RFC 3339 local time> <message>\n".
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "error.hpp"

// Full path of launcher.log in "trelkin-launcher" under the configuration
// folder (the temporary folder when there is none); creates the folder.
std::string logPath();

// Appends one entry. Never fails loudly: an entry that cannot be written is lost.
void note(const std::string& message);

// "2025-03-14T09:26:53+01:00": local time with its offset, or Z at UTC.
std::string rfc3339(std::time_t when);

// Logs "stopped: <message>", writes the message to standard error, shows it in
// a message box and ends the process with status 1, running no other cleanup.
[[noreturn]] void fatal(const Error& err);

// Runs fn; an exception escaping it is logged as "panic: <what>\n<stack>" and
// ends the process through fatal. Every thread's outermost function runs in it.
void guard(const std::function<void()>& fn);

// Starts a detached background task that runs under guard.
void go(std::function<void()> fn);

// Hands fatal the error box: a function that shows its text in a modal box
// and returns when it is dismissed. The box needs the window layer, which
// this folder may not include, so the shell hands it over at start-up;
// without one, fatal only logs and writes to standard error.
void setAlert(std::function<void(const std::string&)> show);

// A readable call-stack trace of the calling thread.
std::string stackTrace();
