#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang-19, ASan and UBSan, and
# runs each for the given number of seconds (default 300). Each target starts
# from its checked-in seeds (fuzz/corpus/<target>) and keeps what it finds in
# build-fuzz/corpus/<target>, outside the repository; a crashing input is
# saved as build-fuzz/crashes/<target>-*.
#   scripts/fuzz.sh [seconds] [target...]
# FUZZ_RUNS=n also ends each target after n executions, whichever comes first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
dir=build-fuzz
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 "${launcher[@]}" \
  -DTRELKIN_FUZZ=ON -DTRELKIN_TESTS=OFF -DTRELKIN_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
mkdir -p "$dir/crashes"
for t in "${targets[@]}"; do
  corpus="$dir/corpus/$t"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/crashes/$t-")
  [ -n "${FUZZ_RUNS:-}" ] && args+=(-runs="$FUZZ_RUNS")
  [ -f "fuzz/$t.dict" ] && args+=(-dict="fuzz/$t.dict")
  case $t in
    manifest | state | catalog | release) args+=(-dict=fuzz/json.dict) ;;
    # Enough lines to pass the screen's 5000-line cap.
    output) args+=(-max_len=12288) ;;
    # Long patterns: a walk must not need a stack frame per part.
    glob) args+=(-max_len=16384) ;;
    unzip) args+=(-max_len=8192) ;;
    # Room for a message with a few containers of strings.
    atspi) args+=(-max_len=4096) ;;
  esac
  echo "=== fuzz: $t (${seconds}s) ==="
  "$dir/fuzz/fuzz_$t" "${args[@]}" "$corpus" "fuzz/corpus/$t"
done
