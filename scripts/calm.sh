#!/usr/bin/env bash
# Measures how calm the program is in its real window under a private Xvfb
# server, at scale 1 and at scale 2 (Xft.dpi 192, as a desktop sets it):
# the share of one core it takes on the idle start screen, on the work
# screen while a setup prints 1,000 coloured lines a second with its details
# shown, and on the picker while the wheel turns; and its peak resident
# memory (VmHWM) during a 6,000-line build. Each figure is the median of
# several runs, printed with the goal and the 1-minute load average of
# each run (the machine may be shared: read the figures with the load).
# Nothing leaves the machine: the build's sources lie ready in the build
# folder (a folder holding .git is not downloaded) and the update check
# asks a closed local port.
# Usage: scripts/calm.sh [-r runs] [-s seconds] [-k "1 2"] [-o "start work pick memory"] [program]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
runs=3 seconds=30 scales="1 2" only="start work pick memory"
while getopts "r:s:k:o:" opt; do
  case $opt in
    r) runs=$OPTARG ;;
    s) seconds=$OPTARG ;;
    k) scales=$OPTARG ;;
    o) only=$OPTARG ;;
    *) sed -n 's/^# Usage: //p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
exe=$(realpath "${1:-build/src/trelkin-launcher}")
ticks=$(getconf CLK_TCK)

work=$(mktemp -d)
app= xvfb= wheel=
stopApp() {
  if [ -n "$wheel" ]; then
    kill "$wheel" 2>/dev/null || true
    pkill -P "$wheel" 2>/dev/null || true  # the xdotool it is waiting for
    wait "$wheel" 2>/dev/null || true
    wheel=
  fi
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; app=; fi
}
cleanup() {
  stopApp
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server big enough for the window at scale 2, with the X
# resource database saying the desktop's scale.
startX() {
  local k=$1 fd display
  exec {fd}<> <(:)
  # No reset when the last client leaves: the resources set with xrdb stay.
  Xvfb -displayfd "$fd" -screen 0 2200x1400x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 20 -u "$fd" display
  export DISPLAY=":$display"
  echo "Xft.dpi: $((96 * k))" | xrdb -nocpp -merge
}
stopX() { kill "$xvfb"; wait "$xvfb" 2>/dev/null || true; xvfb=; }

# A fresh home with a game copy, a saved state pointing at it and a build
# folder whose sources (the stream fixture and the shared tools) are ready.
newHome() {
  local home=$work/home
  rm -rf "$home"
  mkdir -p "$home/game/data" "$home/.config/trelkin-launcher" "$home/trelkin"
  touch "$home/game/HARBOR.EXE" "$home/game/data/one.pak"
  printf '{"root": "%s", "game": "%s", "picked": []}\n' "$home/trelkin" "$home/game" \
    > "$home/.config/trelkin-launcher/harbor-lights.json"
  cp -r "$repo/tests/data/projects/stream" "$home/trelkin/harbor-lights"
  cp -r "$repo/tests/data/projects/harbor-tools" "$home/trelkin/harbor-tools"
  mkdir "$home/trelkin/harbor-lights/.git" "$home/trelkin/harbor-tools/.git"
  echo "$home"
}

# Starts the program with the given flags in a fresh home; sets app and
# window (the X window's id) once the window shows.
launch() {
  local home
  home=$(newHome)
  HOME=$home XDG_CONFIG_HOME=$home/.config SDL_VIDEODRIVER=x11 \
    TRELKIN_API_HOST=http://127.0.0.1:9 TRELKIN_WEB_HOST=http://127.0.0.1:9 TRELKIN_RAW_HOST=http://127.0.0.1:9 \
    "$exe" "$@" >/dev/null 2>&1 &
  app=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -1)
  project=$home/trelkin/harbor-lights
}

# Clicks at a logical point of the window, then leaves the window.
clickAt() {
  local k=$1 x=$2 y=$3
  xdotool mousemove --window "$window" $((x * k)) $((y * k)) click 1
  sleep 0.3
  xdotool mousemove 0 0
}

cpuTicks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
load() { cut -d' ' -f1 /proc/loadavg; }

# The program's share of one core over the measuring time, in per cent, into figure.
cpuShare() {
  local before after start end
  before=$(cpuTicks) start=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpuTicks) end=$(date +%s.%N)
  figure=$(awk -v a="$before" -v b="$after" -v t="$ticks" -v s="$start" -v e="$end" \
    'BEGIN { printf "%.2f", 100 * (b - a) / t / (e - s) }')
}

# One run of each situation; each sets figure.
runStart() {
  launch
  xdotool mousemove 0 0
  sleep 3  # start-up and the first frames are not idling
  cpuShare
}

runWork() {
  STREAM_RATE=1000 STREAM_LINES=$((1000 * (seconds + 20))) launch -build
  clickAt "$1" 116 538  # Show details
  sleep 3
  cpuShare
  [ ! -f "$project/finished" ] || echo "work: the build ended before the measuring did" >&2
}

runPick() {
  launch -all
  xdotool mousemove --window "$window" $((450 * $1)) $((350 * $1))
  # About 20 wheel steps a second, down the list and back up.
  (while true; do xdotool click --repeat 40 --delay 50 5 click --repeat 40 --delay 50 4; done) &
  wheel=$!
  sleep 2
  cpuShare
}

runMemory() {
  STREAM_RATE=1000 STREAM_LINES=6000 launch -build
  clickAt "$1" 116 538
  timeout 120 sh -c "while [ ! -f '$project/finished' ]; do sleep 0.2; done"
  sleep 2  # the done screen
  figure=$(awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$app/status")
}

goal() {
  case $1/$2 in
    start/*) echo "<= 0.5 %" ;;
    work/1) echo "<= 3 %" ;;
    work/2) echo "<= 5 %" ;;
    pick/*) echo "report" ;;
    memory/1) echo "<= 60 MB" ;;
    memory/2) echo "<= 80 MB" ;;
  esac
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-8s %-5s %-9s %-9s %s\n' situation scale median goal "runs (1-minute load at each)"
for k in $scales; do
  startX "$k"
  for what in $only; do
    figures= loads=
    for _ in $(seq "$runs"); do
      "run${what^}" "$k"
      loads+="$(load) "
      figures+="$figure "
      stopApp
    done
    unit=%
    [ "$what" = memory ] && unit=MB
    printf '%-8s %-5s %-9s %-9s %s(load %s)\n' "$what" "$k" "$(echo "$figures" | median) $unit" "$(goal "$what" "$k")" \
      "$figures" "${loads% }"
  done
  stopX
done
