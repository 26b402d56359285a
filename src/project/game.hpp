// Finding the user's game copy: matching the manifest's file requirements
// against a folder, and searching the registry and the Steam libraries.
// Everything here is a pure function of its arguments and the file system,
// safe on any thread; every failure counts as absence.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/i18n.hpp"
#include "manifest.hpp"

// The path exists and is a folder (links followed).
bool isDir(const std::string& path);
// The path exists and is not a folder.
bool fileExists(const std::string& path);

// The folder holds every file the manifest requires. With no requirements any
// non-empty path counts, even one that does not exist.
bool isGame(const manifest& m, const std::string& dir);
// At least one "|"-separated alternative of the requirement names a file in dir.
bool hasFile(const std::string& dir, std::string_view requirement);

// The files under dir that the pattern names, depth first, wildcard parts in
// ascending byte order of the names. Parts are separated by "/" or "\";
// a part with *, ? or [ is matched against the folder's names ignoring case,
// any other part is left to the file system.
std::vector<std::string> glob(const std::string& dir, std::string_view pattern);

// Whether a name matches one wildcard part, both lower-cased first. A malformed
// part (an unclosed or empty set, a range without an end) matches nothing.
bool wildcardMatch(std::string_view part, std::string_view name);

// A game copy from the manifest's registry values, then from the Steam
// libraries: the folder and how it was found, or empty texts.
std::pair<std::string, i18n::Words> findGame(const manifest& m);

// The Steam library folders to try, in order, duplicates included.
std::vector<std::string> steamLibraries();
// The library folders that a library list (libraryfolders.vdf) names, in
// file order, with the file's doubled backslashes made single.
std::vector<std::string> listedLibraries(std::string_view vdf);
