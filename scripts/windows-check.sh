#!/usr/bin/env bash
# Syntax-checks every Windows source file with the mingw-w64 cross compiler,
# so the Windows branches keep compiling though they are built only there.
set -uo pipefail
cd "$(dirname "$0")/.."
compiler=x86_64-w64-mingw32-g++-posix
flags=(-std=c++23 -fsyntax-only -Isrc -D_WIN32_WINNT=0x0A00 -DNTDDI_VERSION=0x0A000006)
echo "=== Windows files: $compiler ==="
status=0
while IFS= read -r file; do
  if ! "$compiler" "${flags[@]}" "$file"; then
    echo "FAILED: $file"
    status=1
  fi
done < <(find src -name '*_windows.cpp' | sort)
[ "$status" -eq 0 ] && echo "all Windows files compile"
exit "$status"
