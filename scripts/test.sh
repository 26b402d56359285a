#!/usr/bin/env bash
# Checks the include rules, then builds and runs every test: a plain build,
# then the same suite under AddressSanitizer with UBSan, then the threaded
# tests under ThreadSanitizer, then the fuzz targets, then the Debian package
# (as root), then the Windows test program and the Windows program itself
# under Wine. The Windows libraries are built once and kept in
# ~/.cache/trelkin; on a new machine they build meanwhile, on idle CPU.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# The folder map's include rules (ARCHITECTURE.md), before anything builds.
python3 scripts/check-includes.py
# The translations: the template up to date, every catalogue sound.
bash scripts/po.sh --check

# The Windows libraries take about twenty minutes on a new machine (nothing
# when cached). The Linux suites leave a core idle for part of their time:
# tests wait, links run alone, a fuzz target uses one core. The libraries
# build meanwhile, in the idle scheduling class, so the suites come first.
# (windows-deps.sh runs on its own first: its log names each library's time.)
windows_libs_log=$(mktemp)
setsid chrt --idle 0 bash -c 'bash scripts/windows-deps.sh && bash scripts/windows-intl.sh' >"$windows_libs_log" 2>&1 &
windows_libs=$!
trap 'kill -- -"$windows_libs" 2>/dev/null || true; rm -f "$windows_libs_log"' EXIT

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
  # The sanitizers' own advice is -O1; their reports need only line tables
  # (-g1). Together they take a third off the heaviest test files' compile time.
  local flags=$([ -z "$sanitize" ] && echo "-O2 -g -DNDEBUG" || echo "-O1 -g1 -DNDEBUG")
  echo "=== build: $dir (sanitizer: ${sanitize:-none}) ==="
  # Warnings are errors in the plain build only: GCC's flow warnings give
  # false alarms inside the standard library once sanitizers instrument it.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELKIN_SANITIZE="$sanitize" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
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
bash scripts/fuzz.sh 30
# The Debian package: built, validated, installed, run and removed (needs root).
if [ "$(id -u)" -eq 0 ]; then bash scripts/package-test.sh; else echo "package check skipped: needs root"; fi

echo "=== the Windows libraries ==="
windows_libs_status=0
wait "$windows_libs" || windows_libs_status=$?
cat "$windows_libs_log"
[ "$windows_libs_status" -eq 0 ] || { echo "the Windows libraries failed to build" >&2; exit 1; }
bash scripts/wine-test.sh
bash scripts/wine-program-test.sh
bash scripts/wine-e2e-test.sh
