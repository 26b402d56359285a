// Shortcut files on the Windows desktop, made by PowerShell through the
// WScript.Shell object; the launchers travel in TARGETS, joined with "|".
#include "shortcuts.hpp"
#include "base/i18n.hpp"
#include "term/term.hpp"
#include "base/text.hpp"

namespace {
constexpr const char* script =
    "$d = [Environment]::GetFolderPath('Desktop'); foreach ($t in $env:TARGETS -split '[|]') { $s = "
    "(New-Object -ComObject WScript.Shell).CreateShortcut((Join-Path $d "
    "([IO.Path]::GetFileNameWithoutExtension($t) + '.lnk'))); $s.TargetPath = $t; $s.WorkingDirectory = "
    "Split-Path $t; $s.Save() }";
}  // namespace

std::string makeShortcuts(const std::vector<std::string>& launchers, std::string_view) {
  auto made = term::Command("powershell", {"-NoProfile", "-Command", script})
                  .Env("TARGETS=" + joined(launchers, "|"))
                  .Output();
  return made ? i18n::tr("The shortcuts are on your desktop.") : shortcutsFailed(made.error());
}
