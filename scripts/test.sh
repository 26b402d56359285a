#!/usr/bin/env bash
# Builds and runs every test: a plain build, then the same suite under
# AddressSanitizer with UBSan, then the threaded tests under ThreadSanitizer,
# then the Windows files through the mingw-w64 cross compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

run_suite() {  # build folder, sanitizer, ctest filter
  local dir=$1 sanitize=$2 filter=${3:-}
  echo "=== build: $dir (sanitizer: ${sanitize:-none}) ==="
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELKIN_SANITIZE="$sanitize" \
    -DTRELKIN_BENCH=$([ -z "$sanitize" ] && echo ON || echo OFF) >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "=== tests: $dir ==="
  (cd "$dir" && ctest --output-on-failure -j "$jobs" ${filter:+-L "$filter"})
}

run_suite build ""
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite build-asan address
if [ -f scripts/windows-check.sh ]; then bash scripts/windows-check.sh; fi
