#!/usr/bin/env bash
# The Windows program itself under Wine: built by scripts/windows-build.sh,
# then driven as a player would, in a Wine prefix of its own with a private
# Xvfb screen. One line per case, then "N passed, N failed".
#
# Cases: the DLLs the program needs; --shots into a folder named in two
# scripts, against the Linux program's pictures at scale 1 and 2; the real
# window (client area at 96 and 192 dpi, title, pixels, a click, closing);
# HTTPS through Schannel from a local server whose authority Wine trusts,
# and a refusal before it does; the error box of a broken manifest; -h in a
# console and redirected; signing with a throwaway certificate; the
# window's tree read and pressed over UI Automation by a client of our own;
# the Windows test program's cases that need a window.
set -euo pipefail
suite=program
source "$(dirname "$0")/wine-common.sh"
cmake --build build-windows --target uia_client windows_test >/dev/null
uia_client=$root/build-windows/uia_client.exe

# ---- cases ----

# Every DLL the program loads is one that every 64-bit Windows 10 has.
only_system_dlls() {
  local system="advapi32 bcrypt cfgmgr32 comctl32 comdlg32 crypt32 dnsapi dwmapi gdi32 hid imm32 iphlpapi
    kernel32 msimg32 msvcrt normaliz ntdll ole32 oleaut32 rpcrt4 secur32 setupapi shell32 shlwapi user32
    userenv uxtheme version winhttp winmm wldap32 ws2_32"
  local bad=0 dll
  # Those loaded at their first call are not in the import table.
  for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}') \
    $(awk '/^LIBRARY/ {print tolower($2)}' build-win/src/delayload/*.def); do
    echo "needs $dll"
    grep -qw -- "${dll%.dll}" <<<"$system" || { echo "not a system DLL: $dll"; bad=1; }
  done
  echo "size $(stat -c %s "$exe") bytes"
  return $bad
}

# Rectangles (logical pixels) of the texts that differ by system in each
# picture: paths, the per-system note, and characters drawn from the
# system's own fonts.
system_texts() {
  case $1 in
    0 | 1) echo "56,190,600,20 56,296,600,20 36,372,828,50" ;;  # the two paths, the note
    4) echo "36,156,600,22" ;;                                   # "Built in <folder>"
    *) echo "" ;;
  esac
}

shots_at() {  # scale
  local scale=$1 dir="$work/shots-é港-$1" linux="$work/shots-linux-$1" status=0 i
  rm -rf "$dir" "$linux"
  TRELKIN_SCALE=$scale "$wine" "$exe" --shots "$(winpath "$dir")"
  TRELKIN_SCALE=$scale build/src/trelkin-launcher --shots "$linux" 2>/dev/null
  for i in 0 1 2 3 4 5 6; do
    # shellcheck disable=SC2046
    pictures same "$dir/screen-$i.png" "$linux/screen-$i.png" $(system_texts "$i") || status=1
  done
  return $status
}
shots_scale_1() { shots_at 1; }
shots_scale_2() { shots_at 2; }

window_at_96_dpi() {
  registry_game
  start_window
  DISPLAY=$screen "$wine" "$probe" window "Harbor Lights" 60 >"$work/window.txt"
  cat "$work/window.txt"
  [ "$(field client "$work/window.txt")" = "900 580" ] || { echo "client area is not 900 x 580"; return 1; }
  [ "$(field title "$work/window.txt")" = "$title" ] || { echo "title is not: $title"; return 1; }
  sleep 2  # the first frames
  read -r x y <<<"$(field origin "$work/window.txt")"
  xwd -root -silent -display "$screen" | xwdtopnm >"$work/start.pnm" 2>/dev/null
  pictures window "$work/start.pnm" "$x" "$y" "$work/shots-é港-1/screen-0.png" 1 || return 1
  # "Choose what to build" (634, 478, 230 x 54) opens the what-to-build
  # screen; ticking its first option gives the scene of the picture.
  DISPLAY=$screen xdotool mousemove $((x + 749)) $((y + 505)) click 1
  sleep 1
  DISPLAY=$screen xdotool mousemove $((x + 170)) $((y + 208)) click 1
  sleep 1
  DISPLAY=$screen xdotool mousemove 0 0
  sleep 1
  xwd -root -silent -display "$screen" | xwdtopnm >"$work/choose.pnm" 2>/dev/null
  pictures window "$work/choose.pnm" "$x" "$y" "$work/shots-é港-1/screen-6.png" 1 || return 1
  close_window
}

window_at_192_dpi() {
  local key
  for key in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
  done
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  start_window
  DISPLAY=$screen "$wine" "$probe" window "Harbor Lights" 60 >"$work/window2.txt"
  cat "$work/window2.txt"
  local client
  client=$(field client "$work/window2.txt")
  for key in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  done
  close_window || return 1
  wineserver -k 2>/dev/null || true
  [ "$client" = "1800 1160" ] || { echo "client area is not 1800 x 1160"; return 1; }
}

# HTTPS through Schannel: the update check of a release asks a local TLS
# server for the release list. Before Wine trusts the server's authority the
# program refuses the certificate and sends no request (the log says why);
# once the authority is among the machine's trusted roots (as an
# administrator's import puts it there), the request is answered.
tls_server() {
  local dir=$work/tls
  rm -rf "$dir" && mkdir -p "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=trelkin test authority" \
    -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' >"$dir/ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
    -extfile "$dir/ext" -out "$dir/server.pem" 2>/dev/null
  openssl x509 -in "$dir/ca.pem" -outform der -out "$dir/ca.der"
  "$python" tests/windows/github_standin.py "$dir/requests.log" --tls "$dir/server.pem" "$dir/server.key" >"$dir/port" &
  server_pid=$!
  for _ in $(seq 50); do [ -s "$dir/port" ] && break; sleep 0.1; done
}

https_refused_then_trusted() {
  tls_server
  # By name: Wine's check of the name reads a certificate's DNS names only.
  local port
  port=$(cat "$work/tls/port")
  start_window TRELKIN_API_HOST="https://localhost:$port"
  DISPLAY=$screen "$wine" "$probe" window "Harbor Lights" 60 >/dev/null
  sleep 8  # the check gives up after 5 s
  close_window || return 1
  cat "$work/tls/requests.log"
  grep "update check" "$appdata/trelkin-launcher/launcher.log"
  ! grep -q '^GET' "$work/tls/requests.log" || { echo "a request went through an untrusted authority"; return 1; }
  grep -Eq '^(handshake|refused)' "$work/tls/requests.log" || { echo "no connection was tried"; return 1; }
  grep -q "update check: the server's certificate is not trusted" "$appdata/trelkin-launcher/launcher.log" ||
    { echo "the log does not say the certificate was refused"; return 1; }
  "$wine" "$probe" trust "$(winpath "$work/tls/ca.der")" || { echo "the authority could not be trusted"; return 1; }
  start_window TRELKIN_API_HOST="https://localhost:$port"
  DISPLAY=$screen "$wine" "$probe" window "Harbor Lights" 60 >/dev/null
  for _ in $(seq 100); do grep -q '^GET' "$work/tls/requests.log" && break; sleep 0.1; done
  sleep 2  # the notice arrives with the next frames
  xwd -root -silent -display "$screen" | xwdtopnm >"$work/notice.pnm" 2>/dev/null
  close_window || return 1
  cat "$work/tls/requests.log"
  grep -q '^GET /repos/trelkin-examples/harbor-lights/releases' "$work/tls/requests.log"
}

# A broken embedded manifest: the error box says why, OK ends the program
# with status 1, and the diagnostic log says "stopped".
error_box() {
  rm -f "$work/box.txt"
  env DISPLAY="$screen" "$wine" "$work/broken.exe" &
  local pid=$! status=0
  DISPLAY=$screen "$wine" "$probe" box "$(winpath "$work/box.txt")" 60 || { echo "no error box"; return 1; }
  wait "$pid" || status=$?
  echo "exit status $status"
  cat "$work/box.txt"; echo
  tail -n 2 "$appdata/trelkin-launcher/launcher.log"
  [ "$status" -eq 1 ] &&
    grep -q '^The installer stopped: launcher.json: ' "$work/box.txt" &&
    grep -q 'Details: C:\\users\\.*\\AppData\\Roaming\\trelkin-launcher\\launcher.log' "$work/box.txt" &&
    grep -q ' stopped: launcher.json: ' "$appdata/trelkin-launcher/launcher.log"
}

# -h in the console of the cmd that started it, and into a file when
# standard error is redirected.
help_in_console() {
  local win
  win=$(winpath "$exe")
  # Wine's console draws on the terminal with cursor moves: only the letters are compared.
  script -qec "$wine cmd /c \"$win\" -h" /dev/null 2>&1 | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' >"$work/console.txt" || true
  cat "$work/console.txt"
  grep -q -- '-shots' "$work/console.txt" || { echo "no flag list in the console"; return 1; }
  rm -f "$work/help.txt"
  # Separate words: Wine would quote one word holding quotes in a way cmd does not read.
  "$wine" cmd /c "$win" -h "2>$(winpath "$work/help.txt")" </dev/null >/dev/null 2>&1 || true
  for _ in $(seq 50); do [ -s "$work/help.txt" ] && break; sleep 0.1; done
  cat "$work/help.txt"
  grep -q -- '-shots' "$work/help.txt" && grep -q -- '-build' "$work/help.txt"
}

# A throwaway code-signing certificate whose key has a password in a file:
# the signed program verifies against it, the unsigned one does not.
signing() {
  local dir=$work/signing
  rm -rf "$dir" && mkdir -p "$dir"
  printf 'correct horse battery staple' >"$dir/password"
  openssl req -x509 -newkey rsa:2048 -days 2 -subj "/CN=trelkin test signer" \
    -addext extendedKeyUsage=codeSigning -passout "file:$dir/password" \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
  cp "$exe" "$dir/signed.exe"
  cp "$exe" "$dir/unsigned.exe"
  TRELKIN_SIGN_CERT=$dir/cert.pem TRELKIN_SIGN_KEY=$dir/key.pem TRELKIN_SIGN_PASSWORD_FILE=$dir/password \
    bash scripts/windows-sign.sh "$dir/signed.exe"
  osslsigncode verify -CAfile "$dir/cert.pem" -in "$dir/signed.exe" || { echo "the signed program does not verify"; return 1; }
  if osslsigncode verify -CAfile "$dir/cert.pem" -in "$dir/unsigned.exe"; then
    echo "the unsigned program verifies"
    return 1
  fi
}

# A screen reader's view over UI Automation: the start screen's buttons with
# their names and types, then, after "Choose what to build", the
# what-to-build screen's options as check boxes with their states and its
# disabled "Build" (the client's lines end in CR LF). A client under Wine 8
# can use no pattern (it aborts in UiaGetPatternProvider) nor read bounding
# rectangles, so the button is clicked where the window draws it.
screen_reader_tree() {
  registry_game
  start_window
  DISPLAY=$screen timeout 90 "$wine" "$uia_client" list "$title" 60 button | tr -d '\r' >"$cases/start-tree.txt" || true
  cat "$cases/start-tree.txt"
  grep -qx '  button Choose what to build' "$cases/start-tree.txt" || { echo "no button \"Choose what to build\""; return 1; }
  local x y
  read -r x y <<<"$(window_origin)"
  click "$x" "$y" 749 505
  DISPLAY=$screen timeout 40 "$wine" "$uia_client" list "$title" 20 check-box | tr -d '\r' >"$cases/choose-tree.txt" || true
  cat "$cases/choose-tree.txt"
  grep -Eq '^  check-box .+ (on|off)$' "$cases/choose-tree.txt" || { echo "no check boxes after the click"; return 1; }
  grep -qx '  button Build disabled' "$cases/choose-tree.txt" || { echo "\"Build\" is not disabled with nothing ticked"; return 1; }
  close_window
}

# The Windows test program's cases that need a window, so this screen: the
# computer kept awake through a run and the flash at its end.
windowed_test_cases() {
  DISPLAY=$screen "$wine" build-windows/windows_test.exe "awake and the flash in order" | tr -d '\r' >"$cases/windowed.txt"
  cat "$cases/windowed.txt"
  grep -qx '1 passed, 0 failed' "$cases/windowed.txt"
}

# ---- run ----
run_case "only system DLLs" only_system_dlls
run_case "pictures at scale 1" shots_scale_1
run_case "pictures at scale 2" shots_scale_2
run_case "the window at 96 dpi" window_at_96_dpi
run_case "the window at 192 dpi" window_at_192_dpi
run_case "HTTPS refused, then trusted" https_refused_then_trusted
run_case "the error box of a broken manifest" error_box
run_case "-h in a console and redirected" help_in_console
run_case "signing" signing
run_case "screen reader tree over UI Automation" screen_reader_tree
run_case "the test program's windowed cases" windowed_test_cases

finish
