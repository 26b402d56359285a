#!/usr/bin/env bash
# Builds the Windows program from this machine: dist/<name>.exe, one file
# that needs only the DLLs every 64-bit Windows 10 has, named after the
# embedded manifest as the Debian package is, with THIRD-PARTY-NOTICES.txt
# beside it (TRELKIN_WINDOWS_BUILD and TRELKIN_DIST name other build and
# output folders). Arguments are CMake options (-DTRELKIN_ALL=true,
# -DTRELKIN_MANIFEST=..., -DTRELKIN_VERSION=v1.2.0).
#
# Signing, optional: when TRELKIN_SIGN_CERT and TRELKIN_SIGN_KEY name a
# code-signing certificate and its private key (PEM or DER files), the exe
# is signed with osslsigncode; TRELKIN_SIGN_PASSWORD_FILE names a file
# holding the key's password (never on the command line or in a log), and
# TRELKIN_SIGN_TIMESTAMP names a time-stamp server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The libraries of windows-deps.sh and, on top, GNU libintl (and FriBidi):
# the toolchain file of the second prefix names both.
prefix=$(bash scripts/windows-intl.sh | tail -n 1)
build=${TRELKIN_WINDOWS_BUILD:-build-win}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

echo "=== build: $build (mingw-w64, libraries in $prefix) ==="
# --fresh: options from an earlier run (another manifest, -DTRELKIN_ALL)
# never linger in the cache; the objects stay, so a rebuild is quick.
cmake --fresh -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" -DTRELKIN_STATIC=ON -DTRELKIN_WERROR=ON \
  -DTRELKIN_TESTS=OFF -DTRELKIN_BENCH=OFF "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"

name=$(cat "$build/program-name.txt")
dist=${TRELKIN_DIST:-dist}
mkdir -p "$dist"
x86_64-w64-mingw32-strip -o "$dist/$name" "$build/src/$name"

# The licence of every library linked in, of the compiler's runtime and of
# the fonts: Debian's copyright files of the same source versions.
notices=$dist/THIRD-PARTY-NOTICES.txt
{
  echo "$name includes the following software and fonts, each under its own licence."
  for pkg in zlib1g libpng16-16 libfreetype6 libharfbuzz0b libpixman-1-0 libcairo2 libsdl2-2.0-0 \
    libcurl4 libzip4 libre2-9 libutf8proc2 nlohmann-json3-dev gettext libfribidi0 gcc-mingw-w64-base mingw-w64-common; do
    printf '\n\n==== %s (%s) ====\n\n' "$pkg" "$(dpkg-query -W -f='${source:Package} ${Version}' "$pkg")"
    cat "/usr/share/doc/$pkg/copyright"
  done
  printf '\n\n==== Noto Sans and Noto Sans Mono fonts ====\n\n'
  cat assets/fonts/OFL.txt
} > "$notices"

if [ -n "${TRELKIN_SIGN_CERT:-}" ] || [ -n "${TRELKIN_SIGN_KEY:-}" ]; then
  bash scripts/windows-sign.sh "$dist/$name"
fi

echo "$dist/$name: $(stat -c %s "$dist/$name") bytes; needs $(x86_64-w64-mingw32-objdump -p "$dist/$name" \
  | awk '/DLL Name:/ {print $3}' | sort -f | tr '\n' ' ')"
echo "loads at the first call: $(awk '/^LIBRARY/ {print $2}' "$build"/src/delayload/*.def | tr '\n' ' ')"
