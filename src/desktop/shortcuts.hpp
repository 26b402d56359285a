// Desktop shortcuts for the launchers: shortcut files through PowerShell on
// Windows, desktop-entry files elsewhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/i18n.hpp"

// p quoted for an Exec line of a desktop entry: backslash, double quote,
// backtick and dollar sign escaped for the command line and then for the
// string value, "%" doubled, the whole in double quotes.
std::string desktopExec(std::string_view p);

// s as lower-case ASCII letters, digits and single dashes, for file names.
std::string slug(std::string_view s);

// The launcher's file name without its extension.
std::string launcherTitle(std::string_view launcher);

// The desktop entry that starts launcher in its own folder.
std::string desktopEntry(std::string_view launcher);

// The entry's file name: "<project>-<slug of the launcher's title>.desktop".
std::string entryFileName(std::string_view project, std::string_view launcher);

// Makes a shortcut for each launcher of the project called projectName; the
// message line's text: where they are, or why they could not be made.
std::string makeShortcuts(const std::vector<std::string>& launchers, std::string_view projectName);

// The message line's text when the shortcuts could not be made.
inline std::string shortcutsFailed(const Error& err) {
  return i18n::fill(i18n::tr("Could not make the shortcuts: {problem}"), {{"problem", err.message}});
}
