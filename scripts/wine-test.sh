#!/usr/bin/env bash
# Cross-compiles the Windows test program (tests/windows) with mingw-w64 and
# runs it under Wine, headless, in a Wine prefix of its own. Fails when a
# case fails, the program cannot be built, or the run takes too long.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build-windows
echo "=== build: $build (mingw-w64) ==="
# --fresh: a folder configured before with another toolchain file (another
# library prefix) is configured anew; the objects stay.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake --fresh -S tests/windows -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$(bash scripts/windows-intl.sh | tail -n 1)/mingw-w64.cmake" "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"

# Debian puts the 64-bit loader outside PATH; "wine" alone wants the 32-bit one too.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEARCH=win64
# No display: Wine must not try to open windows, install Mono or Gecko, or
# ask anything.
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml="

echo "=== tests: Wine ($("$wine" --version 2>/dev/null)) ==="
started=$(date +%s)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 300 "$wine" wineboot --init >/dev/null 2>&1
  echo "new Wine prefix in $(( $(date +%s) - started )) s"
fi
# Keep one wineserver for the whole run, and stop it on every way out.
wineserver -p 2>/dev/null || true  # fails when one already runs
trap 'wineserver -k 2>/dev/null || true' EXIT
status=0
timeout 600 "$wine" "$build/windows_test.exe" || status=$?
timeout 120 "$wine" "$build/uia_provider_test.exe" || status=$?
# Once more as a German user: Wine takes the user's language from LC_ALL
# when its server starts.
wineserver -k 2>/dev/null || true
LC_ALL=de_DE.UTF-8 timeout 120 "$wine" "$build/windows_test.exe" "a German user" || status=$?
echo "Wine run: $(( $(date +%s) - started )) s in all"
exit "$status"
