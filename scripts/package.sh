#!/usr/bin/env bash
# Builds the Debian package and a .tar.gz of the installed tree from a clean
# Release build: build-package/<name>_<version>_<arch>.deb and .tar.gz.
# Extra arguments go to CMake (for example -DTRELKIN_VERSION=v1.0.0).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
rm -rf build-package
# The distribution's hardening flags (stack protector, fortified functions,
# read-only relocations bound at start), as its own packages are built.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTRELKIN_TESTS=OFF -DTRELKIN_BENCH=OFF "$@" >/dev/null
cmake --build build-package --target trelkin-launcher
(cd build-package && cpack -G "DEB;TGZ")
ls build-package/*.deb build-package/*.tar.gz
