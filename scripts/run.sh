#!/usr/bin/env bash
# Builds the launcher with its embedded example manifest and starts it.
# Arguments are passed to the program (for example: --shots /tmp/shots).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELKIN_WERROR=ON -DTRELKIN_TESTS=OFF -DTRELKIN_BENCH=OFF >/dev/null
cmake --build build --target trelkin-launcher
exec ./build/src/trelkin-launcher "$@"
