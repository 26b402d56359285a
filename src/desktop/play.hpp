// Starting a launcher and opening files, folders and web addresses with the
// user's default handler.
#pragma once

#include <functional>
#include <string>

#include "base/error.hpp"

// Opens a web address, a folder or a file with the user's default handler.
// Returns at once and reports nothing: a failure shows nothing.
void open(const std::string& path);

// Starts the launcher p in its own folder, detached. When it cannot be
// started, failed gets the message line's text: at once on Linux; on
// Windows, where the shell may take its time, from a background task
// through post, which hands a function to the UI thread.
void startLauncher(const std::string& p, const std::function<void(std::string)>& failed,
                   const std::function<void(std::function<void()>)>& post);

// The message line's text when a launcher could not be started.
std::string couldNotStart(const Error& err);
