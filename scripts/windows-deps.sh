#!/usr/bin/env bash
# Builds every library the launcher links, for 64-bit Windows, with Debian's
# mingw-w64 (posix-thread) compilers: static libraries from Debian's own
# source packages, at the versions of the -dev packages installed for the
# Linux build, so both programs link the same code.
#
# The result is a prefix outside the checkout, named after those versions
# and this script, so an unchanged setup costs nothing the second time:
#   prefix=$(bash scripts/windows-deps.sh | tail -1)
#   cmake -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" ...
# The prefix holds include/, lib/ (static libraries, pkg-config files for
# `pkg-config --static`, CMake packages), mingw-w64.cmake, versions.txt and
# each library's build log in logs/.
set -euo pipefail

self=$(readlink -f "${BASH_SOURCE[0]}")
checkout=$(dirname "$(dirname "$self")")
cache=${XDG_CACHE_HOME:-$HOME/.cache}/trelkin
host=x86_64-w64-mingw32
jobs=${TRELKIN_JOBS:-2}

# What is built, in build order: name, the installed Debian package whose
# source package is built, and whether it is built from source (the JSON
# headers are copied as Debian installed them).
libraries=(
  zlib:zlib1g-dev
  libpng:libpng-dev
  freetype:libfreetype-dev
  harfbuzz:libharfbuzz-dev
  pixman:libpixman-1-dev
  cairo:libcairo2-dev
  sdl2:libsdl2-dev
  curl:libcurl4-openssl-dev
  libzip:libzip-dev
  re2:libre2-dev
  utf8proc:libutf8proc-dev
  nlohmann_json:nlohmann-json3-dev
)
# The compilers, the Windows headers and RE2's Unicode tables shape the
# libraries too.
other_inputs=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev unicode-data)

# Messages for the person running the script, even while a build's output
# goes to its log.
exec 3>&2
say() { printf '%s\n' "$*" >&3; }
die() { say "windows-deps: $*"; exit 1; }

# "package source-package source-version" for every package above; empty
# when one of them is not installed.
installed_versions() {
  local packages=() entry
  for entry in "${libraries[@]}"; do packages+=("${entry#*:}"); done
  dpkg-query -W -f='${Package} ${source:Package} ${source:Version} ${db:Status-Abbrev}\n' \
    "${packages[@]}" "${other_inputs[@]}" 2>/dev/null |
    awk '$4 != "ii" { bad = 1 } { print $1, $2, $3 } END { exit bad }'
}

# The prefix's name: a readable part, a hash of the versions and a hash of
# this script (a changed script builds afresh).
prefix_for() {
  local versions=$1 codename=debian
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-debian}") || true
  local vhash shash
  vhash=$(printf '%s\n' "$versions" | sha256sum | cut -c1-10)
  shash=$(sha256sum "$self" | cut -c1-10)
  echo "$cache/windows-deps-$codename-$vhash-$shash"
}

version_of() {  # package -> source version
  awk -v p="$1" '$1 == p { print $3 }' <<<"$versions"
}
source_of() {  # package -> source package
  awk -v p="$1" '$1 == p { print $2 }' <<<"$versions"
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# apt-get update, waiting while another apt holds the lock.
apt_update() {
  local try
  for try in $(seq 60); do
    $sudo apt-get update -qq >/dev/null 2>&1 && return 0
    pgrep -x apt-get >/dev/null || pgrep -x dpkg >/dev/null || break
    sleep 10
  done
  $sudo apt-get update -qq
}

# apt-get source needs deb-src entries; a stock image has only deb ones.
# Add a deb-src entry for every Debian suite the deb entries use (the
# security suite included: without it the sources are older than the
# installed -dev packages).
deb_src_ready=""
ensure_deb_src() {
  [ -z "$deb_src_ready" ] || return 0
  deb_src_ready=1
  local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  if ! grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' "${lists[@]}"; then
    say "adding deb-src entries for Debian's suites"
    local sources
    sources=$(awk 'BEGIN { RS = "" }
      /(^|\n)Types:[^\n]*[ \t]deb([ \t]|\n|$)/ && /(^|\n)URIs:[^\n]*debian/ && !/(^|\n)Enabled:[ \t]*no/ {
        n = split($0, line, "\n")
        for (i = 1; i <= n; i++) {
          if (line[i] ~ /^#/) continue
          if (line[i] ~ /^Types:/) line[i] = "Types: deb-src"
          print line[i]
        }
        print ""
      }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    [ -z "$sources" ] || printf '%s\n' "$sources" | $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    local list
    list=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      grep -E '^[[:space:]]*deb[[:space:]].*debian' | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' || true)
    [ -z "$list" ] || printf '%s\n' "$list" | $sudo tee /etc/apt/sources.list.d/debian-src.list >/dev/null
    [ -n "$sources$list" ] || die "no Debian deb entries to derive deb-src entries from"
  fi
  apt_update
}

dsc_files() {  # the files a .dsc lists
  awk '/^Files:/ { f = 1; next } /^[^ ]/ { f = 0 } f && NF == 3 { print $3 }' "$1"
}

# Versions of a source package to try: the installed one, then (when the
# archive no longer has it) the others of the same upstream version, newest
# first, which differ only by Debian's fixes.
candidate_versions() {
  local package=$1 want=$2
  echo "$want"
  apt-cache showsrc "$package" 2>/dev/null | awk '/^Version:/ { print $2 }' |
    while read -r v; do [ "${v%-*}" = "${want%-*}" ] && [ "$v" != "$want" ] && echo "$v"; done |
    sort -u | sort -r -V
}

# Unpacks Debian's source of package=version into dest, Debian's patches
# applied. Downloads stay in $cache/debian-sources for later builds. Sets
# built_version to what was unpacked.
unpack_source() {
  local package=$1 dest=$2 want=$3
  local dl="$cache/debian-sources" version dsc orig
  mkdir -p "$dl"
  local versions_to_try=("$want")
  if ! source_complete "$dl/${package}_${want#*:}.dsc"; then
    ensure_deb_src
    mapfile -t versions_to_try < <(candidate_versions "$package" "$want")
  fi
  for version in "${versions_to_try[@]}"; do
    dsc="$dl/${package}_${version#*:}.dsc"
    if ! source_complete "$dsc"; then
      (cd "$dl" && apt-get source --download-only -qq "$package=$version") || true
    fi
    if source_complete "$dsc"; then
      dpkg-source -x "$dsc" "$dest" || return 1
      built_version=$version
      [ "$version" = "$want" ] ||
        say "warning: $package $want is no longer in the archive; building $version"
      return 0
    fi
    # Only Debian's part is missing (the archive has answered 404 for some
    # .diff.gz): the upstream tarball alone still builds.
    orig=""
    [ -f "$dsc" ] && orig=$(dsc_files "$dsc" | grep -E '\.orig\.tar\.' | head -1)
    if [ "$version" = "$want" ] && [ -n "$orig" ] && [ -f "$dl/$orig" ]; then
      say "warning: $package $version: Debian's changes cannot be downloaded; building the upstream tarball alone"
      mkdir -p "$dest.orig"
      tar -xf "$dl/$orig" -C "$dest.orig" || return 1
      mv "$dest.orig"/* "$dest" && rmdir "$dest.orig" || return 1
      built_version="$version (upstream tarball only)"
      return 0
    fi
  done
  say "cannot fetch the source of $package (tried ${versions_to_try[*]})"
  return 1
}

source_complete() {  # .dsc: it and every file it lists are downloaded
  local file
  [ -f "$1" ] || return 1
  for file in $(dsc_files "$1"); do [ -f "$(dirname "$1")/$file" ] || return 1; done
}

# --- build helpers -----------------------------------------------------------

cross_env() {
  export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
  export STRIP=$host-strip NM=$host-nm RC=$host-windres WINDRES=$host-windres
  export CFLAGS="-O2" CXXFLAGS="-O2" CPPFLAGS="-I$stage/include" LDFLAGS="-L$stage/lib"
  # pkg-config sees only the prefix, and always answers for static linking:
  # configure's link tests fail without the private libraries.
  export PKG_CONFIG_LIBDIR="$stage/lib/pkgconfig" PKG_CONFIG_PATH=""
  unset PKG_CONFIG_SYSROOT_DIR
}

autotools_build() {  # configure arguments...
  PKG_CONFIG="pkg-config --static" ./configure --host=$host --build="$(gcc -dumpmachine)" \
    --prefix="$stage" --enable-static --disable-shared "$@"
}

cmake_build() {  # source dir, cmake arguments...
  local src=$1; shift
  # Release, at Debian's -O2 rather than CMake's -O3.
  cmake -S "$src" -B "$src/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_TOOLCHAIN_FILE="$stage/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$stage" \
    -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$src/build-windows" -j "$jobs"
  cmake --install "$src/build-windows"
}

meson_build() {  # source dir, meson arguments...
  local src=$1; shift
  meson setup "$src/build-windows" "$src" --cross-file "$work/meson-cross.ini" \
    --prefix="$stage" --libdir=lib -Doptimization=2 -Ddebug=false -Db_ndebug=true \
    --default-library=static \
    --wrap-mode=nofallback "$@"
  meson compile -C "$src/build-windows" -j "$jobs"
  meson install -C "$src/build-windows" --no-rebuild
}

write_toolchain_files() {
  cat >"$stage/mingw-w64.cmake" <<'EOF'
# Cross-compiling for 64-bit Windows with Debian's mingw-w64 against the
# static libraries of this prefix (made by scripts/windows-deps.sh). The
# -posix compilers are needed: the -win32 ones have no std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# This file sits at the top of the prefix, wherever the prefix is.
get_filename_component(TRELKIN_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH "${TRELKIN_WINDOWS_DEPS}" /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config finds only this prefix (never the Linux -dev packages) and
# answers for static linking, private libraries included.
set(ENV{PKG_CONFIG_LIBDIR} "${TRELKIN_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
set(PKG_CONFIG_ARGN --static CACHE STRING "Arguments pkg-config always gets")
EOF
  cat >"$work/meson-cross.ini" <<EOF
[binaries]
c = '$host-gcc-posix'
cpp = '$host-g++-posix'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = '$stage/lib/pkgconfig'

[built-in options]
c_args = ['-I$stage/include']
cpp_args = ['-I$stage/include']
c_link_args = ['-L$stage/lib']
cpp_link_args = ['-L$stage/lib']

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
}

# --- the libraries -------------------------------------------------------------

build_zlib() {
  # Debian's zlib source has no win32/ folder: its own configure handles a
  # mingw CHOST.
  CHOST=$host ./configure --static --prefix="$stage"
  make -j "$jobs" libz.a
  make install
}

build_libpng() {
  autotools_build
  # Neither the tools nor the tests (which `make all` builds) are needed.
  make -j "$jobs" bin_PROGRAMS= check_PROGRAMS=
  make install bin_PROGRAMS= check_PROGRAMS=
}

build_freetype() {
  cmake_build . -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_harfbuzz() {
  meson_build . -Dfreetype=enabled -Dglib=disabled -Dgobject=disabled -Dcairo=disabled \
    -Dchafa=disabled -Dicu=disabled -Dgraphite2=disabled -Dgdi=disabled -Ddirectwrite=disabled \
    -Dtests=disabled -Dintrospection=disabled -Ddocs=disabled -Dbenchmark=disabled
}

build_pixman() {
  # pixman marks its functions __declspec(dllexport) whenever the compiler
  # knows the attribute, so a static pixman made every program export them.
  sed -i "s/^if cc.has_function_attribute('dllexport')\$/if cc.has_function_attribute('dllexport') and get_option('default_library') != 'static'/" \
    pixman/meson.build
  grep -q "default_library') != 'static'" pixman/meson.build
  meson_build . -Dtests=disabled -Dgtk=disabled -Dlibpng=disabled -Dopenmp=disabled
}

build_cairo() {
  # Debian's symbol regex comes on top of cairo's own .def file for
  # Windows, and libtool refuses two export lists.
  patch -R -p1 <debian/patches/03_export-symbols.patch
  # cairo turns _FORTIFY_SOURCE on; mingw-w64's checked functions live in
  # libssp, which cairo.pc does not name. Build without it.
  sed -i '/_FORTIFY_SOURCE/d' build/configure.ac.warnings
  # On Windows cairo initialises its locks in DllMain, which a static
  # library never gets: the FreeType font map then takes an uninitialised
  # lock and the program hangs at its first face. Initialise them when the
  # program starts instead.
  cat >>src/cairo-mutex.c <<'EOF'

#if CAIRO_WIN32_STATIC_BUILD && _CAIRO_MUTEX_IMPL_USE_STATIC_INITIALIZER
/* A static library gets no DllMain: initialise the locks at start-up. */
static void __attribute__((constructor))
_cairo_mutex_initialize_at_start_up (void)
{
    CAIRO_MUTEX_INITIALIZE ();
}
#endif
EOF
  # Debian's patches change configure.ac; gtk-doc is not installed and
  # cairo ships the macros it needs.
  GTKDOCIZE=true autoreconf -fi
  CPPFLAGS="$CPPFLAGS -DCAIRO_WIN32_STATIC_BUILD=1" autotools_build \
    --enable-win32 --enable-win32-font --enable-ft --enable-png --disable-fc \
    --disable-xlib --disable-xlib-xrender --disable-xcb --disable-quartz \
    --disable-ps --disable-pdf --disable-svg --disable-script --disable-interpreter \
    --disable-trace --disable-gobject --disable-symbol-lookup --disable-valgrind \
    --disable-gtk-doc
  # Only the library: the test suite, always built with PNG on, does not
  # link for mingw.
  make -C src -j "$jobs"
  make -C src install
  # The static library needs GDI (and msimg32 for GradientFill), which
  # cairo.pc leaves out.
  sed -i 's/^Libs.private:.*$/& -lgdi32 -lmsimg32/' "$stage/lib/pkgconfig/cairo.pc"
}

build_sdl2() {
  cmake_build . -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
}

build_curl() {
  # Debian's OpenSSL flavour is built with its last two patches (GnuTLS and
  # NSS renames) popped; do the same.
  patch -R -p1 <debian/patches/99_nss.patch
  patch -R -p1 <debian/patches/90_gnutls.patch
  # HTTP and HTTPS only, TLS through Schannel (the system's TLS and
  # certificate store), zlib for compressed answers; nothing else.
  cmake_build . -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_LIBPSL=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_USE_GSSAPI=OFF -DENABLE_UNIX_SOCKETS=OFF
  # curl's CMake leaves CURL_STATICLIB out of libcurl.pc (its headers then
  # declare DLL imports), and lists the compiler's own start-up libraries
  # (mingw32, gcc, ...) among curl's: keep curl's alone.
  local pc="$stage/lib/pkgconfig/libcurl.pc" lib
  sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DCURL_STATICLIB/' "$pc"
  for lib in mingw32 gcc moldname mingwex kernel32 pthread shell32 user32; do
    sed -i -E "/^Libs/ s/ -l$lib( |\$)/ /g; /^Libs/ s/ -l$lib( |\$)/ /g" "$pc"
  done
}

build_libzip() {
  cmake_build . -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_re2() {
  # Debian builds RE2 with its Makefile, which also writes re2.pc. Debian's
  # source leaves out the generated Unicode tables: they are made again
  # from Debian's unicode-data, as Debian does.
  make -j "$jobs" static REBUILD_TABLES=1 CXX="$CXX" AR="$AR" CXXFLAGS="$CXXFLAGS"
  make static-install prefix="$stage"
}

build_utf8proc() {
  cmake_build . -DUTF8PROC_INSTALL=ON -DUTF8PROC_ENABLE_TESTING=OFF
  # The installed .pc asks for DLL exports; a static library needs
  # UTF8PROC_STATIC, or the header declares DLL imports.
  sed -i 's/-DUTF8PROC_EXPORTS/-DUTF8PROC_STATIC/' "$stage/lib/pkgconfig/libutf8proc.pc"
}

build_nlohmann_json() {
  # Header-only: Debian's installed headers and CMake package are the build.
  mkdir -p "$stage/include" "$stage/share/cmake" "$stage/lib/pkgconfig"
  cp -a /usr/include/nlohmann "$stage/include/"
  cp -a /usr/share/cmake/nlohmann_json "$stage/share/cmake/"
  sed "s#/usr/include#$stage/include#" /usr/share/pkgconfig/nlohmann_json.pc \
    >"$stage/lib/pkgconfig/nlohmann_json.pc"
}

# --- main ------------------------------------------------------------------------

if ! versions=$(installed_versions); then
  say "installing the build's packages first"
  bash "$checkout/scripts/install-deps.sh" >&2
  versions=$(installed_versions) || die "some -dev or mingw-w64 package is still missing"
fi
prefix=$(prefix_for "$versions")
if [ -d "$prefix" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
exec 9>"$cache/.windows-deps.lock"
if ! flock -n 9; then
  say "waiting for another windows-deps build"
  flock 9
fi
if [ -d "$prefix" ]; then
  echo "$prefix"
  exit 0
fi
bash "$checkout/scripts/install-deps.sh" >&2
# Whatever a killed build left: only the lock holder builds.
rm -rf "$cache"/.windows-deps-build.*

work=$(mktemp -d "$cache/.windows-deps-build.XXXXXX")
stage="$work/prefix"
mkdir -p "$stage/logs" "$stage/lib/pkgconfig" "$work/src"
done_ok=""
on_exit() {
  if [ -z "$done_ok" ]; then
    rm -rf "$cache/windows-deps-failed-logs"
    [ -d "$stage/logs" ] && cp -a "$stage/logs" "$cache/windows-deps-failed-logs" 2>/dev/null
    rm -rf "$work"
    say "windows-deps: failed; logs in $cache/windows-deps-failed-logs"
  fi
}
trap on_exit EXIT
trap 'exit 130' INT TERM

write_toolchain_files
cross_env
echo "building the Windows libraries into $prefix"
started=$SECONDS
: >"$stage/versions.txt"
for entry in "${libraries[@]}"; do
  name=${entry%%:*} package=${entry#*:}
  source_package=$(source_of "$package") version=$(version_of "$package")
  log="$stage/logs/$name.log"
  t0=$SECONDS
  built_version=$version
  if [ "$name" != nlohmann_json ]; then
    unpack_source "$source_package" "$work/src/$name" "$version" >"$log" 2>&1 ||
      { tail -n 30 "$log" >&2; die "$name: no source"; }
  fi
  set +e
  (
    set -euo pipefail
    [ ! -d "$work/src/$name" ] || cd "$work/src/$name"
    "build_$name"
  ) >>"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    say "---- $name failed; the end of its log (all of it: $cache/windows-deps-failed-logs/$name.log):"
    tail -n 40 "$log" >&2
    exit 1
  fi
  rm -rf "$work/src/$name"
  printf '%-14s %s\n' "$name" "$source_package $built_version" >>"$stage/versions.txt"
  printf '%-14s %-36s %4d s\n' "$name" "$built_version" "$((SECONDS - t0))"
done
for package in "${other_inputs[@]}"; do
  printf '%-14s %s\n' "" "$package $(version_of "$package")" >>"$stage/versions.txt"
done

# libtool archives only repeat what pkg-config says, with build paths.
find "$stage/lib" -name '*.la' -delete
# Every file that names the temporary folder names the prefix instead.
grep -rlIF --exclude-dir=logs "$stage" "$stage" | while IFS= read -r file; do
  sed -i "s#$stage#$prefix#g" "$file"
done || true
mv -T "$stage" "$prefix"
done_ok=1
rm -rf "$work"
echo "all libraries in $((SECONDS - started)) s"
echo "$prefix"
