#!/usr/bin/env bash
# Signing a Windows program as an operator with a code-signing certificate does: a throw-away
# self-signed certificate made here, as PKCS#12 with its password in a file and as PEM, signs a
# copy of the program through sign-windows.sh, and osslsigncode verifies it against that
# certificate; a signed program changed afterwards no longer verifies.
#   windows_signing_test.sh SIGN_SCRIPT PROGRAM.exe
set -euo pipefail
sign=$1 program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" && failures=$((failures + 1)); }

openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Tolvane Test Signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
printf 'throw-away password\n' >"$work/password"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.p12" \
  -passout file:"$work/password"

verifies() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }

cp "$program" "$work/unsigned.exe"
verifies "$work/unsigned.exe" && fail "an unsigned program verified"
for form in p12 pem; do
  cp "$program" "$work/$form.exe"
  if [[ $form == p12 ]]; then
    "$sign" --cert "$work/cert.p12" --password-file "$work/password" "$work/$form.exe" >/dev/null
  else
    "$sign" --cert "$work/cert.pem" --key "$work/key.pem" "$work/$form.exe" >/dev/null
  fi
  verifies "$work/$form.exe" || fail "signed with the $form certificate, it does not verify: $(cat "$work/verify.log")"
  grep -q 'Tolvane Test Signing' "$work/verify.log" || fail "the $form signature names another signer"
done
# One byte of the signed program's code changed.
cp "$work/p12.exe" "$work/changed.exe"
printf '\x90' | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc status=none
verifies "$work/changed.exe" && fail "a signed program changed afterwards still verified"
"$sign" --cert "$work/cert.p12" --password-file /dev/null "$work/unsigned.exe" >/dev/null 2>&1 &&
  fail "a wrong password signed"

# The password is the file's first line, whatever follows it; the copy handed to osslsigncode
# leaves nothing behind in the temporary folder.
mkdir "$work/tmp"
while IFS='|' read -r name text signs; do
  printf '%b' "$text" >"$work/password-file"
  cp "$program" "$work/lines.exe"
  if TMPDIR="$work/tmp" "$sign" --cert "$work/cert.p12" --password-file "$work/password-file" \
    "$work/lines.exe" >"$work/sign.log" 2>&1; then signed=yes; else signed=no; fi
  [[ $signed == "$signs" ]] || fail "a password file with $name: signed $signed: $(cat "$work/sign.log")"
  [[ $signed == no ]] || verifies "$work/lines.exe" || fail "a password file with $name: no valid signature"
  [[ -z $(ls -A "$work/tmp") ]] || fail "a password file with $name: left $(ls -A "$work/tmp")"
done <<'EOF'
one line|throw-away password\n|yes
no line end|throw-away password|yes
a second line|throw-away password\nsecond line\n|yes
Windows line ends|throw-away password\r\nsecond line\r\n|yes
a wrong first line|wrong\nthrow-away password\n|no
an empty first line|\nthrow-away password\n|no
EOF

# An option without its value is named, and nothing is signed.
cp "$program" "$work/options.exe"
while IFS='|' read -r arguments message; do
  read -ra words <<<"${arguments//@/$work}"
  status=0
  "$sign" "${words[@]}" >"$work/options.log" 2>&1 || status=$?
  ((status == 2)) || fail "$arguments: exit status $status, not 2"
  grep -qxF "$message" "$work/options.log" || fail "$arguments: said $(cat "$work/options.log")"
  cmp -s "$program" "$work/options.exe" || fail "$arguments: the program was changed"
done <<'EOF'
--cert|sign-windows: --cert needs a value
--cert @/cert.pem @/options.exe --key|sign-windows: --key needs a value
--password-file --cert @/cert.p12 @/options.exe|sign-windows: --password-file needs a value
--cert @/cert.p12 @/options.exe --timestamp|sign-windows: --timestamp needs a value
EOF
((failures == 0)) && echo "signing: signed copies verify, an unsigned or changed one does not"
