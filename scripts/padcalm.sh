#!/usr/bin/env bash
# Idle CPU of the real window on the start screen with a game controller
# plugged in (SDL's virtual one) and without, under a private Xvfb of a
# handheld's 1280 x 800: the median of several runs of build/bench/pad_bench
# each way, with the 1-minute load average of each run (the machine may be
# shared: read the figures with the load).
# Usage: scripts/padcalm.sh [-r runs] [-s seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=3 seconds=20
while getopts "r:s:" opt; do
  case $opt in
    r) runs=$OPTARG ;;
    s) seconds=$OPTARG ;;
    *) sed -n 's/^# Usage: //p' "$0" >&2; exit 2 ;;
  esac
done
bench=$(realpath build/bench/pad_bench)

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
read -r -t 20 -u "$fd" display
export DISPLAY=":$display" SDL_VIDEODRIVER=x11

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for how in none pad; do
  figures=() loads=()
  for ((i = 0; i < runs; i++)); do
    read -r _ share pads < <("$bench" "$how" "$seconds")
    figures+=("$share") loads+=("$(cut -d' ' -f1 /proc/loadavg)")
    expected=0
    [ "$how" = none ] || expected=1
    [ "$pads" = "$expected" ] || { echo "pad_bench $how: $pads pads taken up, not $expected" >&2; exit 1; }
  done
  printf 'idle start screen, %-4s: median %s%% of one core (runs: %s; load: %s)\n' "$how" \
    "$(printf '%s\n' "${figures[@]}" | median)" "${figures[*]}" "${loads[*]}"
done
