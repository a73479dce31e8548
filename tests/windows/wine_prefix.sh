#!/usr/bin/env bash
# The throw-away wine prefix the Windows test programs run in:
#   wine_prefix.sh create   makes a fresh one (about 7 s)
#   wine_prefix.sh remove   ends its wine server and removes it
# Its place comes from TOLVANE_WINEPREFIX (see wine_run.sh, which runs a program in it).
set -euo pipefail
: "${TOLVANE_WINEPREFIX:?where the prefix lies}"
export WINEPREFIX="$TOLVANE_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A home of its own, so the prefix's desktop and documents folders are not the user's.
export HOME="$TOLVANE_WINEPREFIX.home"

case "${1:-}" in
  create)
    "$0" remove
    mkdir -p "$HOME"
    wineboot --init >/dev/null 2>&1
    wineserver --wait
    echo "wine prefix ready: $WINEPREFIX"
    ;;
  remove)
    if [[ -d "$WINEPREFIX" ]]; then wineserver --kill 2>/dev/null || true; fi
    rm -rf "$WINEPREFIX" "$HOME"
    ;;
  *)
    echo "usage: $0 create|remove" >&2
    exit 2
    ;;
esac
