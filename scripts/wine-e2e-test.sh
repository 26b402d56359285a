#!/usr/bin/env bash
# The Windows program end to end under Wine, as a player drives it, against
# a local stand-in for the GitHub hosts: the game copy found through the
# registry and through Steam; a build from the button through the pseudo
# console and a job, its log against the Linux program's, its state and its
# Play buttons; a failing setup; cancel and close with a process tree
# (console hosts included) behind them; the update notice; a build of a game
# in Steam's library under Program Files (x86); the folder dialog shown
# through the test program's PowerShell stand-in. One line per case, then
# the counts.
set -euo pipefail
suite=e2e
# Every path crosses UTF-16 both ways: Wine names the user's profile folder,
# and with it %APPDATA%, after $USER (with a CJK character in that name,
# Wine 8 opens no window at all, notepad's neither: 港 goes into the game
# folder and the build root instead).
export USER='zoé'
source "$(dirname "$0")/wine-common.sh"

cmake --build build-windows --target windows_test >/dev/null  # for the folder dialog's case
commit=0000000000000000000000000000000000000000
served=$cases/served  # a link each case points at the fixture it builds
ln -sfn "$root/tests/data/projects/windows-ok" "$served"
"$python" tests/windows/github_standin.py "$cases/requests.log" --release v9.9.9 \
  --archive trelkin-examples/harbor-tools main "$root/tests/data/projects/harbor-tools" \
  --archive trelkin-examples/harbor-lights "$commit" "$served" >"$cases/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$cases/port" ] && break; sleep 0.1; done
base=http://127.0.0.1:$(cat "$cases/port")
hosts=(TRELKIN_WEB_HOST="$base" TRELKIN_API_HOST="$base" TRELKIN_RAW_HOST="$base")

game_dir='C:\games\Harbor é港'
game=$WINEPREFIX/drive_c/games/Harbor\ é港
builds=$profile/builds\ 港
opened=$cases/opened.txt
# With the screen: the first Wine program after a restart makes the desktop
# for all that follow, and one made without a display has no windows.
reg() { DISPLAY=$screen "$wine" reg "$@" >/dev/null 2>&1; }

# What the shell is asked to open (folders, .log files, https addresses)
# goes to the probe, which writes it down.
reg_opener() {
  local command="\"$(winpath "$probe")\" record \"$(winpath "$opened")\" \"%1\""
  local key
  for key in 'HKCR\Directory' 'HKCR\Folder' 'HKCR\trelkin.testlog' 'HKCR\https'; do
    reg add "$key\\shell\\open\\command" /ve /d "$command" /f
  done
  reg add 'HKCR\.log' /ve /d trelkin.testlog /f
  reg add 'HKCR\https' /v 'URL Protocol' /d '' /f
}
reg_opener

# No program running, no saved state, builds or registry entries from a case before.
reset() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$appdata/trelkin-launcher" "$builds" "$game" "$WINEPREFIX/drive_c/SteamLibrary é港" "$opened"
  reg delete 'HKLM\SOFTWARE\Lanternworks' /f
  reg delete 'HKCU\Software\Valve' /f
  mkdir -p "$game/data" "$appdata/trelkin-launcher"
  : >"$game/HARBOR.EXE"
  : >"$game/data/main.pak"
  # The build root the player chose before.
  printf '{"root": "%s"}\n' "$(winpath "$builds" | sed 's/\\/\\\\/g')" >"$appdata/trelkin-launcher/harbor-lights.json"
}
# Where the program said it found the game copy.
found() { grep -a ' game: ' "$appdata/trelkin-launcher/launcher.log" | tail -n 1 | sed 's/^[^ ]* game: //'; }
# Names of the processes in the prefix, without Wine's own services.
processes() {
  "$wine" "$probe" processes | tr -d '\r' | grep -Eiv '^(services|winedevice|plugplay|svchost|explorer|rpcss|conhost|start|tabtip|wineboot|probe)\.exe$' | sort | tr '\n' ' '
}
# How many console hosts run: a pseudo console has one, and so has each
# console a setup opens with start. Those of a run must end with it.
conhosts() { "$wine" "$probe" processes | tr -d '\r' | grep -ci '^conhost\.exe$' || true; }
await() {  # seconds, command...: polls until the command succeeds
  local limit=$(($1 * 10))
  shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}
state_built() { grep -q "\"built\": *\"$commit\"" "$appdata/trelkin-launcher/harbor-lights.json" 2>/dev/null; }
run_log() { ls "$builds"/logs/harbor-lights-*.log 2>/dev/null | tail -n 1; }
run_ended() { [ -n "$(run_log)" ] && grep -aq '^== exit code' "$(run_log)"; }

# From the start screen: "Choose what to build", tick the level editor, "Build".
build_from_button() {  # origin x, y
  click "$1" "$2" 749 505
  sleep 1
  click "$1" "$2" 720 208
  click "$1" "$2" 764 537
}

# The start screen as the program opens on it, kept as a PNG, then closed.
start_screen() {  # picture name
  start_window "${hosts[@]}"
  read -r x y <<<"$(window_origin)"
  sleep 2
  snapshot "$x" "$y" "$cases/$1.png"
  close_window || return 1
}
# Opens the start screen and checks where the program said it found the game.
expect_found() {  # picture name, what the log must say
  start_screen "$1" || return 1
  echo "found: $(found)"
  [ "$(found)" = "$2" ]
}

# A fresh start with the game found through the registry, then a build of
# fixture from the button; x and y are the window's origin.
start_build() {  # fixture
  reset
  reg add 'HKLM\SOFTWARE\Lanternworks\Harbor Lights' /v InstallDir /d "$game_dir" /f
  ln -sfn "$root/tests/data/projects/$1" "$served"
  start_window "${hosts[@]}"
  read -r x y <<<"$(window_origin)"
  sleep 2
  hosts_before=$(conhosts)
  build_from_button "$x" "$y"
}

# ---- cases ----

detect_registry() {
  reset
  reg add 'HKLM\SOFTWARE\Lanternworks\Harbor Lights' /v InstallDir /d "$game_dir" /f
  expect_found found-registry "Found on this computer: $game_dir"
}

# Steam writes its root with forward slashes in lower case; the game is in
# a second library that libraryfolders.vdf lists.
detect_steam() {
  reset
  local steam=$WINEPREFIX/drive_c/Program\ Files\ \(x86\)/Steam library=$WINEPREFIX/drive_c/SteamLibrary\ é港
  mkdir -p "$steam/steamapps" "$library/steamapps/common"
  mv "$game" "$library/steamapps/common/Harbor Lights"
  printf '"libraryfolders"\r\n{\r\n\t"0"\r\n\t{\r\n\t\t"path"\t\t"c:\\\\program files (x86)\\\\steam"\r\n\t}\r\n\t"1"\r\n\t{\r\n\t\t"path"\t\t"C:\\\\SteamLibrary é港"\r\n\t}\r\n}\r\n' \
    >"$steam/steamapps/libraryfolders.vdf"
  reg add 'HKCU\Software\Valve\Steam' /v SteamPath /d 'c:/program files (x86)/steam' /f
  expect_found found-steam 'Found in your Steam library: C:\SteamLibrary é港\steamapps\common\Harbor Lights'
}

# The same setup output through Linux's pseudo terminal, for its log.
linux_log() {
  local home=$cases/linux
  rm -rf "$home"
  mkdir -p "$home/game/data" "$home/config/trelkin-launcher"
  : >"$home/game/HARBOR.EXE"
  : >"$home/game/data/main.pak"
  printf '{"root": "%s", "game": "%s", "built": "", "picked": ["editor"]}\n' "$home/trelkin" "$home/game" \
    >"$home/config/trelkin-launcher/harbor-lights.json"
  env HOME="$home" XDG_CONFIG_HOME="$home/config" DISPLAY="$screen" "${hosts[@]}" \
    build/src/trelkin-launcher --build >/dev/null 2>&1 &
  local pid=$!
  await 60 eval '[ -n "$(ls "$home"/trelkin/logs/*.log 2>/dev/null)" ] && grep -aq "^== exit code" "$home"/trelkin/logs/*.log'
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  cat "$home"/trelkin/logs/*.log
}
# A run log without its header, the setup's command line, the game's path
# and the run's duration.
log_body() {
  tr -d '\r' | tail -n +4 | sed -e 's/^> .*/> <setup>/' -e 's/^game: .*/game: <game>/' -e 's/ after .*//'
}
# A pseudo console repaints its screen: the states of a counter overwritten
# within one repaint never reach the stream (on Windows itself too), so of
# the counter's lines only the last can be compared.
last_count_only() { grep -Ev '^copy (25|50|75)%$'; }

build_ok() {
  start_build windows-ok
  sleep 3
  snapshot "$x" "$y" "$cases/building.png"
  await 120 state_built || { echo "no successful build recorded"; return 1; }
  sleep 2
  snapshot "$x" "$y" "$cases/done.png"
  close_window || return 1
  echo "state: $(cat "$appdata/trelkin-launcher/harbor-lights.json")"
  echo "log: $(run_log)"
  cat "$(run_log)"
  log_body <"$(run_log)" >"$cases/windows-log.txt"
  linux_log | log_body | last_count_only >"$cases/linux-log.txt"
  diff "$cases/linux-log.txt" "$cases/windows-log.txt" || { echo "the logs differ (Linux <, Windows >)"; return 1; }
  [ -f "$builds/harbor-lights/out/Play.bat" ] && [ -f "$builds/harbor-lights/out/Editor.cmd" ]
}

# The done screen lists Editor.cmd before Play.bat (byte order); each button
# starts its batch file in its own folder with TRELKIN_LAUNCHER=1.
play_and_open() {
  local played=$builds/harbor-lights/played.txt out
  out="$(winpath "$builds/harbor-lights/out")"
  rm -f "$played" "$opened"
  start_window "${hosts[@]}"
  read -r x y <<<"$(window_origin)"
  sleep 2
  click "$x" "$y" 246 225
  await 20 grep -q Editor "$played" 2>/dev/null
  click "$x" "$y" 246 298
  await 20 grep -q Play "$played" 2>/dev/null
  click "$x" "$y" 739 272  # "Open the build folder"
  await 20 test -s "$opened"
  close_window || return 1
  echo "played:"; cat "$played"
  echo "opened:"; cat "$opened"
  [ "$(tr -d '\r' <"$played" | sed 's/ *$//')" = "$(printf 'Editor %s 1\nPlay %s 1' "$out" "$out")" ] &&
    [ "$(tr -d '\r' <"$opened")" = "$(winpath "$builds/harbor-lights")" ]
}

build_fails() {
  start_build windows-fails
  await 60 run_ended || { echo "the run did not end"; return 1; }
  sleep 2
  snapshot "$x" "$y" "$cases/failure.png"
  click "$x" "$y" 288 539  # "Open the log"
  await 20 test -s "$opened"
  close_window || return 1
  cat "$(run_log)"
  echo "opened: $(cat "$opened")"
  grep -aq '^Setup stopped: missing game file' "$(run_log)" && grep -aq '^== exit code 3' "$(run_log)" &&
    [ "$(tr -d '\r' <"$opened")" = "$(winpath "$(run_log)")" ] && ! state_built
}

# A run of cmd, ping in it and a second ping started in a console of its own.
start_waiting_build() {
  start_build windows-waits
  await 60 eval '[ "$(processes | grep -o "PING.EXE\|ping.exe" | wc -l)" -ge 2 ]' ||
    { echo "the setup did not start its programs: $(processes)"; return 1; }
  echo "during the run: $(processes)"
  echo "console hosts: $hosts_before before the run, $(conhosts) during it"
  [ "$(conhosts)" -gt "$hosts_before" ] || { echo "no console host for the run"; return 1; }
}

cancel() {
  start_waiting_build || return 1
  snapshot "$x" "$y" "$cases/work.png"
  click "$x" "$y" 784 539  # "Cancel"
  sleep 3
  snapshot "$x" "$y" "$cases/cancelled.png"
  local left hosts_left
  left=$(processes)
  hosts_left=$(conhosts)
  close_window || return 1
  echo "after the cancel: $left; console hosts: $hosts_left"
  ! grep -Eiq 'ping|cmd' <<<"$left" && [ "$hosts_left" -eq "$hosts_before" ]
}

close_mid_build() {
  start_waiting_build || return 1
  DISPLAY=$screen "$wine" "$probe" close "Harbor Lights" || return 1
  sleep 1
  snapshot "$x" "$y" "$cases/question.png"
  click "$x" "$y" 334 326  # "Stop and quit"
  await 20 eval '! kill -0 "$program_pid" 2>/dev/null' || { echo "the program did not quit"; return 1; }
  local status=0
  wait "$program_pid" || status=$?
  sleep 1
  local left hosts_left
  left=$(processes)
  hosts_left=$(conhosts)
  echo "exit status $status; left: $left; console hosts: $hosts_left"
  [ "$status" -eq 0 ] && ! grep -Eiq 'ping|cmd|harbor' <<<"$left" && [ "$hosts_left" -le "$hosts_before" ]
}

# The stand-in's release list names v9.9.9; this build is v0.1.0.
update_notice() {
  reset
  start_window "${hosts[@]}"
  read -r x y <<<"$(window_origin)"
  await 20 grep -q '^GET /repos/trelkin-examples/harbor-lights/releases' "$cases/requests.log"
  sleep 2
  snapshot "$x" "$y" "$cases/notice.png"
  click "$x" "$y" 766 65
  await 20 test -s "$opened"
  close_window || return 1
  echo "opened: $(cat "$opened")"
  [ "$(tr -d '\r' <"$opened")" = "https://github.com/trelkin-examples/harbor-lights/releases/tag/v9.9.9" ]
}

# The most common place of all: the game in Steam's own library under
# "Program Files (x86)", found through Steam (which writes its paths in lower
# case), built with cmd /c setup.cmd {game}: the path, blanks and brackets
# and all, reaches the setup as its %~1.
steam_program_files_build() {
  reset
  local steam=$WINEPREFIX/drive_c/Program\ Files\ \(x86\)/Steam
  local where='c:\program files (x86)\steam\steamapps\common\Harbor Lights'
  rm -rf "$steam"
  mkdir -p "$steam/steamapps/common"
  mv "$game" "$steam/steamapps/common/Harbor Lights"
  printf '"libraryfolders"\r\n{\r\n\t"0"\r\n\t{\r\n\t\t"path"\t\t"c:\\\\program files (x86)\\\\steam"\r\n\t}\r\n}\r\n' \
    >"$steam/steamapps/libraryfolders.vdf"
  reg add 'HKCU\Software\Valve\Steam' /v SteamPath /d 'c:/program files (x86)/steam' /f
  ln -sfn "$root/tests/data/projects/windows-ok" "$served"
  start_window "${hosts[@]}"
  read -r x y <<<"$(window_origin)"
  sleep 2
  echo "found: $(found)"
  build_from_button "$x" "$y"
  await 120 state_built || { echo "no successful build recorded"; return 1; }
  close_window || return 1
  rm -rf "$steam"
  cat "$(run_log)"
  [ "$(found | tr '[:upper:]' '[:lower:]')" = "found in your steam library: ${where,,}" ] &&
    tr -d '\r' <"$(run_log)" | sed -n '/^> /,$p' | grep -qixF "game: $where"
}

# The test program's case that shows the folder dialog through its
# PowerShell stand-in, which needs this screen.
folder_dialog_shows() {
  reset
  DISPLAY=$screen "$wine" "$root/build-windows/windows_test.exe" "folder dialog shows" | tr -d '\r' >"$cases/dialog.txt"
  cat "$cases/dialog.txt"
  grep -qx '1 passed, 0 failed' "$cases/dialog.txt"
}

# A source with a path of 300 characters below the project folder and files
# named like devices (aux.c, nul, COM1.h): all unpack as files, and the
# setup runs. The fixture is made here: a checkout on Windows could not hold it.
long_paths() {
  local fixture=$cases/long-paths deep='' name
  rm -rf "$fixture"
  for _ in $(seq 10); do deep+='/a folder name of thirty chars'; done
  mkdir -p "$fixture$deep" "$fixture/src"
  echo 'int deep;' >"$fixture$deep/deep.c"
  for name in aux.c nul COM1.h; do echo "int $name;" >"$fixture/src/$name"; done
  printf '@echo off\r\n>CONOUT$ echo built\r\nmkdir out\r\n>out\\Play.bat echo @echo off\r\n' >"$fixture/setup.cmd"
  # start_build serves a fixture folder of tests/data/projects, relative to it.
  start_build "../../../${fixture#"$root"/}"
  await 60 run_ended || { echo "the run did not end"; return 1; }
  close_window || return 1
  cat "$(run_log)"
  local project=$builds/harbor-lights
  echo "deepest file: ${#deep} characters below the project folder"
  state_built && [ "$(cat "$project$deep/deep.c")" = 'int deep;' ] &&
    for name in aux.c nul COM1.h; do
      [ -f "$project/src/$name" ] && [ "$(cat "$project/src/$name")" = "int $name;" ] || return 1
    done
}

# ---- run ----
run_case "found through the registry" detect_registry
run_case "found in a Steam library" detect_steam
run_case "a build from the button" build_ok
run_case "Play buttons and the build folder" play_and_open
run_case "a failing setup" build_fails
run_case "cancel with a process tree" cancel
run_case "close mid-build: stop and quit" close_mid_build
run_case "the update notice" update_notice
run_case "a Steam game under Program Files (x86), built" steam_program_files_build
run_case "the folder dialog shows" folder_dialog_shows
run_case "a long path and device names unpack" long_paths

finish
