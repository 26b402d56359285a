// Starting a launcher (App::play, in app.hpp) and opening files, folders and
// web addresses with the user's default handler.
#pragma once

#include <string>

#include "base/error.hpp"

// Opens a web address, a folder or a file with the user's default handler.
// Returns at once and reports nothing: a failure shows nothing.
void open(const std::string& path);

// The message line's text when a launcher could not be started.
std::string couldNotStart(const Error& err);
