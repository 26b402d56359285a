#!/usr/bin/env bash
# Measures the program's CPU use while it sits idle in its window under a
# private Xvfb server: the share of one core used over at least 20 seconds.
# Usage: scripts/idle-cpu.sh [path/to/trelkin-launcher] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/src/trelkin-launcher}
seconds=${2:-30}
if [ "$seconds" -lt 20 ]; then seconds=20; fi

work=$(mktemp -d)
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 -u "$fd" display
cleanup() {
  if [ -n "${app:-}" ]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; fi
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

DISPLAY=":$display" SDL_VIDEODRIVER=x11 XDG_CONFIG_HOME="$work" "$exe" &
app=$!
sleep 3  # start-up and the first frames are not idling

cpu() {  # user + system time of the program in clock ticks
  awk '{ print $14 + $15 }' "/proc/$app/stat"
}
ticks=$(getconf CLK_TCK)
before=$(cpu)
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu)
end=$(date +%s.%N)
awk -v a="$before" -v b="$after" -v t="$ticks" -v s="$start" -v e="$end" \
  'BEGIN { printf "idle CPU: %.1f%% of one core over %.1f s\n", 100 * (b - a) / t / (e - s), e - s }'
