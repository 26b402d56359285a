// Starting a program that runs on its own: the game, the desktop's opener.
// The program is never waited for; it outlives this one.
#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"

// Starts program (found as term::lookPath finds the setup's) with args, in
// dir, or in the current folder when dir is empty. It gets this program's
// environment, standard input from /dev/null, default signal handling and a
// session of its own; a background task reaps it when it ends. An error
// when it could not be started.
Result<> startDetached(const std::string& program, const std::vector<std::string>& args,
                       const std::string& dir = "");
