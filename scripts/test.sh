#!/usr/bin/env bash
# Checks the include rules, then builds and runs every test: a plain build,
# then the same suite under AddressSanitizer with UBSan, then the threaded
# tests under ThreadSanitizer, then the Windows test program and the
# Windows program itself under Wine (its libraries built once and kept in
# ~/.cache/trelkin), then the fuzz targets, then the Debian package (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# The folder map's include rules (ARCHITECTURE.md), before anything builds.
python3 scripts/check-includes.py
# The translations: the template up to date, every catalogue sound.
bash scripts/po.sh --check

# Every setting the tests rely on, so that a folder configured otherwise
# before (by hand, or an older run.sh) cannot keep tests off or stale.
test_settings=(
  -DTRELKIN_TESTS=ON -DTRELKIN_FUZZ=OFF -DTRELKIN_STATIC=OFF -DTRELKIN_BROKEN_TWIN=OFF
  -DTRELKIN_VERSION=dev -DTRELKIN_ALL=false -DTRELKIN_COMMIT=0000000000000000000000000000000000000000
  -DTRELKIN_MANIFEST="$PWD/game/launcher.json" -DTRELKIN_CATALOG="$PWD/catalog.json"
  -DTRELKIN_WEB_HOST=https://github.com -DTRELKIN_API_HOST=https://api.github.com
  -DTRELKIN_RAW_HOST=https://raw.githubusercontent.com
)

run_suite() {  # build folder, sanitizer, build target, ctest label
  local dir=$1 sanitize=$2 target=${3:-all} label=${4:-}
  local plain=$([ -z "$sanitize" ] && echo ON || echo OFF)
  echo "=== build: $dir (sanitizer: ${sanitize:-none}) ==="
  # Warnings are errors in the plain build only: GCC's flow warnings give
  # false alarms inside the standard library once sanitizers instrument it.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELKIN_SANITIZE="$sanitize" \
    -DTRELKIN_WERROR="$plain" -DTRELKIN_BENCH="$plain" "${test_settings[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target"
  echo "=== tests: $dir ==="
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$jobs" ${label:+-L "$label"})
}

run_suite build ""
# Leaks that system libraries (X11, D-Bus) make once and keep are suppressed by name.
ASAN_OPTIONS="detect_leaks=1 suppressions=$PWD/tests/asan.supp" LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 run_suite build-asan address
# The test server's library is not instrumented: its reports are suppressed by name.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" run_suite build-tsan thread threaded_tests threaded
bash scripts/wine-test.sh
bash scripts/wine-program-test.sh
bash scripts/wine-e2e-test.sh
bash scripts/fuzz.sh 30
# The Debian package: built, validated, installed, run and removed (needs root).
if [ "$(id -u)" -eq 0 ]; then bash scripts/package-test.sh; else echo "package check skipped: needs root"; fi
