#!/usr/bin/env bash
# Draws the launcher's Windows icon, src/gui/share/tolvane-updater.ico (the one the program file
# carries), from its picture src/gui/share/tolvane-updater.svg, at every size Windows shows (the
# title bar and the taskbar at each scale, Explorer's views). The windows draw their icons from
# the picture itself; run this after changing the picture and commit both. Needs rsvg-convert and
# icotool (scripts/deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
share=src/gui/share
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pictures=()
for size in 16 20 24 32 40 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$share/tolvane-updater.svg" -o "$work/$size.png"
  pictures+=("$work/$size.png")
done
# The largest stays a PNG inside the icon, as Windows expects of 256 x 256: a tenth of its bitmap.
icotool --create --output="$share/tolvane-updater.ico" "${pictures[@]:0:8}" --raw="${pictures[8]}"
echo "make-icon: $share/tolvane-updater.ico: $(icotool --list "$share/tolvane-updater.ico" | wc -l) sizes"
