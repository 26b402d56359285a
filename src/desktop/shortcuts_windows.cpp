// Shortcut files on the Windows desktop, made by PowerShell through the
// WScript.Shell object; the launchers travel in TARGETS, joined with "|".
#include "app/app.hpp"
#include "shortcuts.hpp"
#include "term/term.hpp"
#include "base/text.hpp"

namespace {
constexpr const char* script =
    "$d = [Environment]::GetFolderPath('Desktop'); foreach ($t in $env:TARGETS -split '[|]') { $s = "
    "(New-Object -ComObject WScript.Shell).CreateShortcut((Join-Path $d "
    "([IO.Path]::GetFileNameWithoutExtension($t) + '.lnk'))); $s.TargetPath = $t; $s.WorkingDirectory = "
    "Split-Path $t; $s.Save() }";
}  // namespace

void App::desktop() {
  auto made = term::Command("powershell", {"-NoProfile", "-Command", script})
                  .Env("TARGETS=" + joined(launchers, "|"))
                  .Output();
  view.msg = made ? "The shortcuts are on your desktop." : shortcutsFailed(made.error());
}
