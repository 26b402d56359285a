#!/usr/bin/env bash
# Signs a Windows program in place with osslsigncode (Authenticode,
# SHA-256): TRELKIN_SIGN_CERT and TRELKIN_SIGN_KEY name the code-signing
# certificate and its private key; TRELKIN_SIGN_PASSWORD_FILE, when set,
# names the file holding the key's password, which osslsigncode reads
# itself, so it never appears on a command line or in a log;
# TRELKIN_SIGN_TIMESTAMP names an RFC 3161 time-stamp server, so the
# signature outlives the certificate.
set -euo pipefail
exe=$1
: "${TRELKIN_SIGN_CERT:?names the code-signing certificate}" "${TRELKIN_SIGN_KEY:?names its private key}"
args=(sign -certs "$TRELKIN_SIGN_CERT" -key "$TRELKIN_SIGN_KEY" -h sha256 -n "$(basename "$exe" .exe)")
[ -n "${TRELKIN_SIGN_PASSWORD_FILE:-}" ] && args+=(-readpass "$TRELKIN_SIGN_PASSWORD_FILE")
[ -n "${TRELKIN_SIGN_TIMESTAMP:-}" ] && args+=(-ts "$TRELKIN_SIGN_TIMESTAMP")
signed="$exe.signed"
trap 'rm -f "$signed"' EXIT
osslsigncode "${args[@]}" -in "$exe" -out "$signed" >/dev/null
mv "$signed" "$exe"
echo "signed: $exe"
