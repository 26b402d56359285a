// The folder dialog on Windows: a Windows Forms dialog shown by PowerShell,
// which writes the chosen path as base64 of its UTF-8 bytes, so that no
// console code page can change it on the way.
#include "base/base64.hpp"
#include "folders.hpp"
#include "term/term.hpp"
#include "base/text.hpp"

namespace {
constexpr const char* script =
    "Add-Type -AssemblyName System.Windows.Forms; $d = New-Object System.Windows.Forms.FolderBrowserDialog; "
    "$d.Description = $env:PICK_TITLE; $top = New-Object System.Windows.Forms.Form -Property @{TopMost = "
    "$true}; if ($d.ShowDialog($top) -eq 'OK') { "
    "[Convert]::ToBase64String([Text.Encoding]::UTF8.GetBytes($d.SelectedPath)) }";
}  // namespace

// A cancel ends the script with nothing written; PowerShell missing or
// failing leaves the user to type the path.
std::optional<std::string> folderDialog(const std::string& title) {
  auto done = term::Command("powershell", {"-NoProfile", "-STA", "-Command", script})
                  .Env("PICK_TITLE=" + title)
                  .ShowsWindow()
                  .Run();
  if (!done || done->code != 0) return std::nullopt;
  return decodeBase64Prefix(trim(done->output));
}
