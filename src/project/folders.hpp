// Choosing folders: the system's folder dialog, and the path a user types,
// pastes or drops in its place. The project takes the folder
// (currentProject::takeFolder); the window's side is in app/starting.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct manifest;

// What a folder is chosen for: the game copy or the build root.
enum class folderFor { game, root };

// The folder dialog's title when choosing a folder for what in project m.
std::string folderDialogTitle(folderFor what, const manifest& m);

// Runs the system's folder dialog with the title to its end: the chosen
// folder as the dialog gave it, or empty text when the user cancelled;
// nullopt when no dialog could be shown or the dialog program failed.
// Blocks; never on the UI thread.
std::optional<std::string> folderDialog(const std::string& title);

// The local path of a "file://" address, its %XX escapes decoded; nullopt
// for another kind of address or one naming another host.
std::optional<std::string> fileUriPath(std::string_view uri);

// The folder a typed or pasted text names: white space around it, then one
// pair of surrounding quotes, dropped; a "file://" address decoded; a
// leading "~/" (or "~\" on Windows) is the home folder; the path cleaned.
// Empty text when it names no absolute path, or holds a control character
// or bytes that are not UTF-8 once decoded.
std::string typedFolder(std::string_view typed, const std::string& home);

// The folder chosen by dropping path: the folder itself, or the one the
// file is in, cleaned.
std::string droppedFolder(const std::string& path);
