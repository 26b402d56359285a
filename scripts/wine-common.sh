# Sourced by the scripts that drive the Windows program under Wine: builds
# the program (and a release build, v0.1.0, with its twin whose embedded
# manifest is broken), the probe and the Linux program; makes a Wine prefix
# of the suite's own ($suite names it) and a private Xvfb screen; gives
# run_case and the helpers the cases share.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh
root=$PWD
work=$root/build-win-test
cases=$work/cases-$suite
python=/usr/bin/python3  # Debian's, which has PIL
pictures() { "$python" tests/windows/pictures.py "$@"; }

echo "=== build: the Windows program ==="
bash scripts/windows-build.sh
exe=$root/dist/$(cat build-win/program-name.txt)
# The same program as a release (the update check runs), with its twin
# whose manifest is broken.
TRELKIN_WINDOWS_BUILD=$work TRELKIN_DIST=$work/dist bash scripts/windows-build.sh \
  -DTRELKIN_VERSION=v0.1.0 -DTRELKIN_BROKEN_TWIN=ON >/dev/null
release=$work/dist/$(cat "$work/program-name.txt")
cp "$work/src/trelkin-launcher-broken.exe" "$work/broken.exe"
cmake --fresh -S tests/windows -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$(bash scripts/windows-intl.sh | tail -n 1)/mingw-w64.cmake" >/dev/null
cmake --build build-windows --target probe >/dev/null
probe=$root/build-windows/probe.exe
# The Linux pictures to compare with.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target trelkin-launcher >/dev/null

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
export WINEPREFIX=$work/wineprefix-$suite WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
# Wine turns the command line into UTF-16 by the locale: names in any script need UTF-8.
export LC_ALL=C.UTF-8
rm -rf "$WINEPREFIX" "$cases"
mkdir -p "$cases"
unset DISPLAY
# Wine names the profile folder after $USER, else after the account.
profile=$WINEPREFIX/drive_c/users/${USER:-$(id -un)}
appdata=$profile/AppData/Roaming
winpath() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

xvfb_pid=""
server_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  true
}
trap cleanup EXIT
# A private screen larger than the window at twice the scale.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
screen=:$display
Xvfb "$screen" -screen 0 2560x1600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
echo "Xvfb on $screen"

# The prefix is made with the screen: the first Wine program makes the
# desktop for all that follow, and one made without a display has no windows.
started=$(date +%s)
unset WAYLAND_DISPLAY
DISPLAY=$screen timeout 300 "$wine" wineboot --init >/dev/null 2>&1
# A crash ends the program with its backtrace on its output, instead of a
# dialog that waits for a click nobody makes.
DISPLAY=$screen "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
echo "new Wine prefix in $(( $(date +%s) - started )) s"

passed=0
failed=0
# TRELKIN_WINE_CASES, when set, names the case functions to run (a regular expression).
run_case() {  # name, function
  local name=$1 begun=$SECONDS
  if [[ -n "${TRELKIN_WINE_CASES:-}" && ! "$2" =~ ^(${TRELKIN_WINE_CASES})$ ]]; then
    echo "skip   $name"
    return 0
  fi
  : >"$cases/program.log"
  if "$2" >"$cases/$2.log" 2>&1; then
    passed=$((passed + 1))
    echo "ok     $name ($((SECONDS - begun)) s)"
  else
    failed=$((failed + 1))
    echo "FAILED $name ($((SECONDS - begun)) s)"
    sed 's/^/       /' "$cases/$2.log"
    if [ -s "$cases/program.log" ]; then
      echo "       the program's output:"
      tail -n 40 "$cases/program.log" | sed 's/^/       /'
    fi
  fi
}

# A game copy the registry names, so the start screen's button is enabled.
registry_game() {
  local game=$WINEPREFIX/drive_c/games/Harbor\ Lights
  mkdir -p "$game/data"
  : >"$game/HARBOR.EXE"
  : >"$game/data/main.pak"
  DISPLAY=$screen "$wine" reg add 'HKLM\SOFTWARE\Lanternworks\Harbor Lights' /v InstallDir /d 'C:\games\Harbor Lights' /f >/dev/null 2>&1
}

title="Harbor Lights — trelkin installer v0.1.0"
program_pid=""
start_window() {  # extra environment for the program
  env DISPLAY="$screen" TRELKIN_API_HOST=https://127.0.0.1:9 "$@" "$wine" "$release" >>"$cases/program.log" 2>&1 &
  program_pid=$!
}
field() { tr -d '\r' <"$2" | awk -v k="$1" '$1 == k {$1 = ""; sub(/^ /, ""); print}'; }
# The client area's top left on the screen, once the window is up.
window_origin() {
  DISPLAY=$screen "$wine" "$probe" window "Harbor Lights" 60 >"$cases/window.txt" || return 1
  field origin "$cases/window.txt"
}
click() {  # origin x, origin y, x, y in the window
  DISPLAY=$screen xdotool mousemove $(($1 + $3)) $(($2 + $4)) click 1
  sleep 0.5
  DISPLAY=$screen xdotool mousemove 0 0
}
snapshot() {  # origin x, origin y, PNG: the window's client area
  xwd -root -silent -display "$screen" | xwdtopnm 2>/dev/null |
    "$python" -c "import sys; from PIL import Image; Image.open(sys.stdin.buffer).crop(($1, $2, $1 + 900, $2 + 580)).save('$3')"
}
close_window() {
  DISPLAY=$screen "$wine" "$probe" close "Harbor Lights" || return 1
  local status=0
  wait "$program_pid" || status=$?
  echo "exit status $status"
  return $status
}

finish() {
  echo "Wine $suite tests: $(( $(date +%s) - started )) s"
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
