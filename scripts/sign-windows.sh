#!/usr/bin/env bash
# Signs Windows programs in place with Authenticode (SHA-256), through Debian's osslsigncode.
#   sign-windows.sh --cert CERT [--password-file FILE] [--key KEY] [--timestamp URL] EXE...
#     --cert CERT           a PKCS#12 file (.p12, .pfx) with the certificate and its private key,
#                           or a PEM file with the certificate (and its chain)
#     --key KEY             with a PEM certificate: the PEM private key (default: CERT itself)
#     --password-file FILE  the private key's password, on the file's first line
#     --timestamp URL       an RFC 3161 time-stamp server: the signature then outlives the
#                           certificate
set -euo pipefail
cert="" key="" password="" timestamp="" programs=()
# Option $1 must be followed by its value: an option in its place means the value was left out.
needs_value() {
  if (($# < 2)) || [[ $2 == --* ]]; then
    echo "sign-windows: $1 needs a value" >&2 && exit 2
  fi
}
while (($# > 0)); do
  case "$1" in
    --cert) needs_value "$@" && cert=$2 && shift 2 ;;
    --key) needs_value "$@" && key=$2 && shift 2 ;;
    --password-file) needs_value "$@" && password=$2 && shift 2 ;;
    --timestamp) needs_value "$@" && timestamp=$2 && shift 2 ;;
    -*) echo "sign-windows: unknown option $1" >&2 && exit 2 ;;
    *) programs+=("$1") && shift ;;
  esac
done
[[ -n $cert && ${#programs[@]} -gt 0 ]] || { echo "sign-windows: a --cert and programs" >&2 && exit 2; }
[[ -r $cert ]] || { echo "sign-windows: cannot read the certificate $cert" >&2 && exit 2; }
command -v osslsigncode >/dev/null || { echo "sign-windows: osslsigncode is not installed" >&2 && exit 2; }

source=()
case "${cert,,}" in
  *.p12 | *.pfx) source=(-pkcs12 "$cert") ;;
  *) source=(-certs "$cert" -key "${key:-$cert}") ;;
esac
if [[ -n $password ]]; then
  [[ -r $password ]] || { echo "sign-windows: cannot read the password file $password" >&2 && exit 2; }
  # osslsigncode takes the whole file for the password: only its first line (without a Windows
  # line end) goes to it, in a file of this run that only its user may read.
  first_line=""
  IFS= read -r first_line <"$password" || true
  private=$(mktemp -d)
  trap 'rm -rf "$private"' EXIT
  (umask 077 && printf '%s' "${first_line%$'\r'}" >"$private/password")
  source+=(-readpass "$private/password")
fi
stamp=()
if [[ -n $timestamp ]]; then stamp=(-ts "$timestamp"); fi

for program in "${programs[@]}"; do
  signed="$program.signed"
  if ! osslsigncode sign "${source[@]}" "${stamp[@]}" -h sha256 -n "Tolvane Updater" \
    -in "$program" -out "$signed" >"$signed.log" 2>&1; then
    echo "sign-windows: $program could not be signed:" >&2
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    exit 1
  fi
  rm -f "$signed.log"
  mv "$signed" "$program"
  echo "sign-windows: signed $program"
done
