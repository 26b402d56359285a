#!/usr/bin/env bash
# Builds the launcher with its embedded example manifest and starts it.
# Arguments are passed to the program (for example: --shots /tmp/shots).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# A folder of its own: the test command's build/ keeps its tests.
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELKIN_WERROR=ON -DTRELKIN_TESTS=OFF -DTRELKIN_BENCH=OFF >/dev/null
cmake --build build-run --target trelkin-launcher
exec ./build-run/src/trelkin-launcher "$@"
