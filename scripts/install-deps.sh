#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test the launcher.
# Safe to run again; does nothing new when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libcairo2-dev libfreetype-dev libharfbuzz-dev libfribidi-dev
  libcurl4-openssl-dev libzip-dev libre2-dev nlohmann-json3-dev
  libutf8proc-dev libpng-dev gettext
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  fonts-noto-core fonts-noto-mono
  g++-mingw-w64-x86-64 xvfb xdotool x11-utils x11-apps x11-xserver-utils libx11-dev unzip zip
  libdbus-1-dev dbus dbus-x11 desktop-file-utils
  at-spi2-core python3-pyatspi
  libfontconfig-dev fonts-wqy-microhei
  clang-19 libclang-rt-19-dev
  wine wine64
  dpkg-dev fakeroot lintian appstream
  meson autoconf automake libtool python3 python3-six unicode-data
  python3-pil netpbm ccache osslsigncode openssl xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
