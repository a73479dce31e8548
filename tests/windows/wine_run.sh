#!/usr/bin/env bash
# Runs a Windows program in the test run's wine prefix (made by wine_prefix.sh), with the system's
# code page set to Windows-1251 as on a Russian Windows, and returns its exit status.
set -euo pipefail
: "${TOLVANE_WINEPREFIX:?where the prefix lies}"
export WINEPREFIX="$TOLVANE_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME="$TOLVANE_WINEPREFIX.home"
export TOLVANE_TEST_SYSTEM_FILES=1
# wine takes the Windows locale, and with it the ANSI code page 1251, from the name alone.
exec env LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 wine "$@"
