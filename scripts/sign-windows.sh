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
while (($# > 0)); do
  case "$1" in
    --cert) cert=$2 && shift 2 ;;
    --key) key=$2 && shift 2 ;;
    --password-file) password=$2 && shift 2 ;;
    --timestamp) timestamp=$2 && shift 2 ;;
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
if [[ -n $password ]]; then source+=(-readpass "$password"); fi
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
