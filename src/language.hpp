// The player's language at start. glibc's gettext reads catalogues only
// from files, so the chosen languages' embedded catalogues are written once
// to the user's cache folder, under a name that changes with their content
// (a new build with other translations never reads an old file), and put
// in use there. English, the texts' own language, needs neither.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "embedded.hpp"

namespace language {
// Puts in use the catalogues of the preferred languages (i18n::systemLanguages)
// that have one, written to <cacheFolder>/trelkin/locale-<content hash>/
// <language>/LC_MESSAGES/trelkin.mo unless already there. A cache that
// cannot be written means English, with one line in launcher.log.
void start(const std::vector<std::string>& preferred, std::span<const embedded::Catalogue> catalogues,
           const std::string& cacheFolder);
}  // namespace language
