/*
 * Builds the text and file name of a Linux desktop entry from a launcher's path. The launcher's
 * title, its file name less the extension, becomes the entry's Name and, as a slug, part of the
 * file name, while Exec gets the whole path quoted. Nothing here touches the disk; makeShortcuts
 * writes the result.
 */
#include "shortcuts.hpp"

#include <utf8proc.h>

#include "base/i18n.hpp"
#include "project/state.hpp"
#include "base/sys.hpp"

std::string desktopExec(std::string_view p) {
  std::string out = "\"";
  for (char c : p) {
    switch (c) {
      // One backslash becomes four: reading the string value halves them, and unquoting the
      // command line halves them again. Likewise $ becomes \\$, then \$, then $.
      case '\\': out += "\\\\\\\\"; break;
      case '"': case '`': case '$': out += "\\\\"; out += c; break;
      case '%': out += "%%"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string slug(std::string_view s) {
  std::string out;
  bool gap = false;  // characters to turn into one dash since the last kept one
  for (size_t i = 0; i < s.size();) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    // An invalid byte is skipped alone and counts as a gap, so the loop moves on whatever the
    // input.
    i += n > 0 ? static_cast<size_t>(n) : 1;
    // Simple case mapping, so that the Kelvin sign, say, becomes a plain k.
    utf8proc_int32_t c = n > 0 ? utf8proc_tolower(cp) : -1;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // The dash waits for the next kept character, so none leads or trails: "My  Game!" gives
      // "my-game".
      if (gap && !out.empty()) out += '-';
      gap = false;
      out += static_cast<char>(c);
    } else {
      gap = true;
    }
  }
  return out;
}

std::string launcherTitle(std::string_view launcher) {
  std::string file = utf8Path(fsPath(launcher).filename());
  return file.substr(0, file.size() - extension(file).size());
}

std::string desktopEntry(std::string_view launcher) {
  return "[Desktop Entry]\nType=Application\nName=" + launcherTitle(launcher) + "\nExec=" + desktopExec(launcher) +
         "\nPath=" + utf8Path(fsPath(launcher).parent_path()) + "\nTerminal=false\n";
}

std::string entryFileName(std::string_view project, std::string_view launcher) {
  return std::string(project) + "-" + slug(launcherTitle(launcher)) + ".desktop";
}

