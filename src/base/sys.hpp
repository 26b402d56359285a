// The few operating-system facilities the shared code needs, with one
// implementation per system (sys_posix.cpp, sys_windows.cpp). Texts are UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace sys {
// The value of an environment variable, or empty text when it is unset.
std::string getEnv(const char* name);
// Sets an environment variable for this process and every child it starts.
bool setEnv(const char* name, const std::string& value);

// The user's configuration folder: AppData on Windows; $XDG_CONFIG_HOME,
// else ~/.config, elsewhere. Empty text when it cannot be determined.
std::string configDir();
// The user's folder for files that can be made again: the local AppData on
// Windows; $XDG_CACHE_HOME, else ~/.cache, elsewhere. Empty text when it
// cannot be determined.
std::string cacheDir();
// The user's home folder (USERPROFILE on Windows, HOME elsewhere), or empty text.
std::string homeDir();
// The system's temporary folder.
std::string tempDir();

// Creates the folder and its missing parents. New folders get 0755 less
// the umask: never writable by the group or others, stricter where the
// umask is stricter. An existing folder is fine.
Result<> makeDirs(const std::string& path);

// Appends data to a file with a single write, creating the file (0644) if
// needed, so that entries written by several threads never interleave.
Result<> appendFile(const std::string& path, std::string_view data);

// Creates an empty file (0644) unless something of that name exists, which
// gives false. The standard library's exclusive open is not on every system
// (Windows' msvcrt lacks it).
Result<bool> createNew(const std::string& path);

// Replaces the file's content all at once: the bytes go to a temporary file in
// the same folder, which is flushed to disk and renamed over path, so a crash
// or a full disk leaves either the old file or the new one, never a part.
// The file gets the permission bits 0644 (less the umask); on failure the
// temporary file is removed and the old file stays as it was.
Result<> writeFileAtomic(const std::string& path, std::string_view data);
}  // namespace sys

// A path cleaned: separators made uniform, "." and ".." resolved, no trailing
// separator except on a root.
std::string cleanPath(std::string_view path);
// Joins two paths with the system's separator and cleans the result; "."
// when that is empty.
std::string joinPath(std::string_view a, std::string_view b);

// The whole content of a file, or nullopt when it cannot be read.
std::optional<std::string> readText(const std::string& path);

// UTF-8 text <-> a file-system path (wide on Windows).
std::filesystem::path fsPath(std::string_view utf8);
std::string utf8Path(const std::filesystem::path& p);

// An absolute Windows path in the form the system takes literally:
// "\\?\C:\..." or "\\?\UNC\server\share\...". Only that form may exceed 260
// characters, and in it a name like "aux.c" or "nul" is a file, not a
// device. Since the system then resolves nothing, separators become
// backslashes and "." and ".." are resolved first. Paths that are relative,
// relative to a drive ("C:x", "\x") or already in a device form come back
// as they are.
std::string extendedPath(std::string_view path);

// The path to hand to the file system: fsPath of extendedPath on Windows,
// fsPath elsewhere. Texts shown to the player keep the plain path.
std::filesystem::path sysPath(std::string_view utf8);

namespace sys {
// The command-line arguments as UTF-8, the program's path first.
std::vector<std::string> arguments(int argc, char** argv);
}
