#!/usr/bin/env bash
# Builds the Debian package, checks what it holds with the distribution's own
# validators, installs it with apt-get, runs the installed program, and removes
# it again, checking that nothing of it is left in /usr. Needs root.
# Arguments go to scripts/package.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/package.sh "$@" >/dev/null
deb=$(ls build-package/*.deb)
pkg=$(dpkg-deb -f "$deb" Package)
fail() { echo "package check: $*" >&2; exit 1; }

echo "=== package: $deb ==="
contents=$(dpkg --contents "$deb" | awk '{print $6}' | sed 's#^\./#/#' | grep -v '/$')
echo "$contents"
expected=(
  "/usr/bin/$pkg"
  "/usr/share/doc/$pkg/OFL.txt"
  "/usr/share/doc/$pkg/copyright"
  "/usr/share/doc/$pkg/changelog.gz"
  "/usr/share/man/man1/$pkg.1.gz"
)
for f in "${expected[@]}"; do grep -qxF "$f" <<<"$contents" || fail "missing $f"; done
grep -qx '/usr/share/applications/[a-z0-9_.]*\.desktop' <<<"$contents" || fail "no desktop entry"
grep -qx '/usr/share/metainfo/[a-z0-9_.]*\.metainfo\.xml' <<<"$contents" || fail "no metainfo"
[ "$(wc -l <<<"$contents")" -eq $((${#expected[@]} + 2)) ] || fail "unexpected files in the package"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
lintian --allow-root "$deb" | tee "$unpacked/lintian.txt"
if grep -q '^E:' "$unpacked/lintian.txt"; then fail "lintian reports errors"; fi

echo "=== install ==="
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./$deb" >/dev/null
installed=$(dpkg -L "$pkg")
trap 'apt-get remove -y -qq --purge "$pkg" >/dev/null 2>&1 || true; rm -rf "$unpacked"' EXIT
[ "$(command -v "$pkg")" = "/usr/bin/$pkg" ] || fail "$pkg is not on the PATH"
"$pkg" -h 2>&1 | grep -q -- '-shots' || fail "$pkg -h does not list the flags"

# The installed program draws exactly what the build folder's program draws.
shots() {  # program, folder
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$unpacked/home" XDG_CONFIG_HOME="$unpacked/home/.config" \
    TMPDIR="$unpacked/tmp" "$1" --shots "$2" >/dev/null 2>&1
}
mkdir -p "$unpacked/home" "$unpacked/tmp"
shots "$pkg" "$unpacked/installed"
shots build-package/src/trelkin-launcher "$unpacked/built"
ls "$unpacked/installed" | grep -q 'screen-0.png' || fail "the installed program made no pictures"
diff -r "$unpacked/installed" "$unpacked/built" || fail "the installed program draws differently"

echo "=== remove ==="
apt-get remove -y -qq --purge "$pkg" >/dev/null
dpkg -s "$pkg" >/dev/null 2>&1 && fail "$pkg is still installed"
while read -r f; do
  if [ -f "$f" ] || [ -L "$f" ]; then fail "$f left behind"; fi
done <<<"$installed"
[ ! -e "/usr/share/doc/$pkg" ] || fail "/usr/share/doc/$pkg left behind"
echo "package check: passed"
