#!/usr/bin/env bash
# Builds the Windows program's text libraries, for 64-bit Windows, on top of
# the libraries of scripts/windows-deps.sh: GNU libintl, the catalogue
# reader (from Debian's gettext source, only the runtime's library) and
# FriBidi, the bidi algorithm (from Debian's fribidi source, only the
# library). Static, with the same compilers and flags, at the versions
# installed for the Linux build. They live apart from the other libraries
# so that adding them did not rebuild those.
#
# The result is a prefix outside the checkout, named after those versions,
# this script and the base prefix, so an unchanged setup costs nothing the
# second time:
#   prefix=$(bash scripts/windows-intl.sh | tail -1)
#   cmake -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" ...
# That toolchain file is the base prefix's with this prefix added, so CMake
# and pkg-config find the libraries of both.
set -euo pipefail

self=$(readlink -f "${BASH_SOURCE[0]}")
cd "$(dirname "$self")/.."
jobs=${TRELKIN_JOBS:-2} host=x86_64-w64-mingw32
# Each library, and the installed package whose source package it is built from.
libraries=(libintl:gettext fribidi:libfribidi-dev)

die() { echo "windows-intl: $*" >&2; exit 1; }

# "package source-package source-version" for each library's package; fails
# when one is not installed.
installed_versions() {
  local entry
  for entry in "${libraries[@]}"; do
    dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${source:Package} ${source:Version}\n' "${entry#*:}" 2>/dev/null |
      awk '$1 == "ii" { print $2, $3, $4; found = 1 } END { exit !found }' || return 1
  done
}

# Debian's source of package=version unpacked, Debian's patches applied, in
# dest. Downloads are kept beside those of windows-deps.sh, whose first run
# added the deb-src entries apt-get source needs.
unpack_source() {  # source package, version, dest
  local dl="$cache/debian-sources"
  local dsc="$dl/${1}_${2#*:}.dsc"
  mkdir -p "$dl"
  [ -f "$dsc" ] || (cd "$dl" && apt-get source --download-only -qq "$1=$2") ||
    die "cannot fetch the source of $1 $2 (apt needs deb-src entries for Debian's suites)"
  dpkg-source -x "$dsc" "$dest_parent/$3"
}

configure_static() {  # configure arguments...
  ./configure --host=$host --build="$(gcc -dumpmachine)" --prefix="$prefix" \
    --enable-static --disable-shared --disable-dependency-tracking "$@"
}

build_libintl() {
  cd gettext-runtime
  # Debian's changes to these build inputs concern the shared library's
  # link and Java; the generated files as released suit a static library,
  # and regenerating them would need gettext's own autotools versions.
  touch -d @0 configure.ac intl/Makefile.am
  configure_static --disable-java --disable-csharp --disable-c++ --disable-libasprintf \
    --enable-threads=windows --disable-rpath --without-libiconv-prefix --no-recursion
  make -C intl -j "$jobs"
  make -C intl install DESTDIR="$destdir"
}

build_fribidi() {
  configure_static
  # The library and its pkg-config file: neither the tools, the tests nor
  # the manual pages.
  make -C lib -j "$jobs"
  make -C lib install DESTDIR="$destdir"
  make install-pkgconfigDATA DESTDIR="$destdir"
}

write_toolchain_file() {  # base prefix
  cat >"$destdir$prefix/mingw-w64.cmake" <<EOF
# The toolchain of the libraries of scripts/windows-deps.sh, with this
# prefix's libraries added (GNU libintl, FriBidi: scripts/windows-intl.sh).
include("$1/mingw-w64.cmake")
get_filename_component(TRELKIN_WINDOWS_INTL "\${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
list(APPEND CMAKE_FIND_ROOT_PATH "\${TRELKIN_WINDOWS_INTL}")
set(ENV{PKG_CONFIG_LIBDIR} "\${TRELKIN_WINDOWS_DEPS}/lib/pkgconfig:\${TRELKIN_WINDOWS_INTL}/lib/pkgconfig")
EOF
}

# --- main ------------------------------------------------------------------------

base=$(bash scripts/windows-deps.sh | tail -n 1)
[ -f "$base/mingw-w64.cmake" ] || die "windows-deps.sh gave no prefix"
# Beside the base prefix, as are the downloaded sources.
cache=$(dirname "$base")
if ! versions=$(installed_versions); then
  bash scripts/install-deps.sh >&2
  versions=$(installed_versions) || die "${libraries[*]#*:} not installed"
fi
key=$(printf '%s\n%s\n' "$versions" "$(basename "$base")" | sha256sum | cut -c1-10)
prefix="$cache/windows-intl-$key-$(sha256sum "$self" | cut -c1-10)"
if [ -d "$prefix" ]; then
  echo "$prefix"
  exit 0
fi

exec 9>"$cache/.windows-intl.lock"
flock 9
if [ -d "$prefix" ]; then
  echo "$prefix"
  exit 0
fi
# Whatever a killed build left: only the lock holder builds.
rm -rf "$cache"/.windows-intl-build.*
work=$(mktemp -d "$cache/.windows-intl-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Installed under DESTDIR with the final prefix compiled in, then moved there.
destdir=$work/dest dest_parent=$work/src
mkdir -p "$destdir$prefix/logs" "$dest_parent"
export CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib NM=$host-nm STRIP=$host-strip
export CFLAGS="-O2"
# Nothing from the Linux system's pkg-config files.
export PKG_CONFIG_LIBDIR="$destdir$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""

echo "building GNU libintl and FriBidi for Windows into $prefix"
started=$SECONDS
for entry in "${libraries[@]}"; do
  name=${entry%%:*}
  read -r _ source_package version < <(awk -v p="${entry#*:}" '$1 == p' <<<"$versions")
  log="$destdir$prefix/logs/$name.log"
  t0=$SECONDS
  set +e
  (
    set -euo pipefail
    unpack_source "$source_package" "$version" "$name"
    cd "$dest_parent/$name"
    "build_$name"
  ) >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    die "$name failed"
  fi
  printf '%-14s %s\n' "$name" "$source_package $version" >>"$destdir$prefix/versions.txt"
  printf '%-14s %-20s %4d s\n' "$name" "$version" "$((SECONDS - t0))"
done
printf '%-14s %s\n' base "$(basename "$base")" >>"$destdir$prefix/versions.txt"
write_toolchain_file "$base"
# libtool archives only repeat what the libraries say, with build paths.
find "$destdir$prefix/lib" -name '*.la' -delete
rm -rf "$destdir$prefix/share"
mv -T "$destdir$prefix" "$prefix"
echo "both in $((SECONDS - started)) s"
echo "$prefix"
