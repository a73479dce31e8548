#!/usr/bin/env bash
# Fails when a file includes a header from a layer above its own. The layers, bottom up:
#   core      src/core: util/, platform/, update/, settings/ (no GUI, nothing above it)
#   launcher  src/launcher: the launcher's logic without a window
#   gui       src/gui: the wx front end, the only layer that may include a wx header
#   tool      tools/: the operators' and headless programs, on the core alone
#   test      tests/ and bench/: anything but the wx front end
# Usage: scripts/check-layers.sh [ROOT]   (ROOT defaults to the repository)
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

# The layer a file belongs to, from its path.
layer_of_file() {
  case "$1" in
    src/core/*) echo core ;;
    src/launcher/*) echo launcher ;;
    src/gui/*) echo gui ;;
    tools/*) echo tool ;;
    bench/wx_*) echo gui ;;  # the benchmark of the wx event loop measures the front end itself
    tests/* | bench/*) echo test ;;
    *) echo other ;;
  esac
}

# The layer an included header belongs to, from its first path component.
layer_of_header() {
  case "$1" in
    util/* | platform/* | update/* | settings/*) echo core ;;
    launcher/*) echo launcher ;;
    gui/*) echo gui ;;
    wx/*) echo wx ;;
    publish/* | sync/* | hosts/*) echo tool ;;
    support/*) echo test ;;
    *) echo system ;;
  esac
}

allowed() {  # allowed FILE_LAYER HEADER_LAYER
  case "$1:$2" in
    *:system | core:core) return 0 ;;
    launcher:core | launcher:launcher) return 0 ;;
    gui:core | gui:launcher | gui:gui | gui:wx) return 0 ;;
    tool:core | tool:tool) return 0 ;;
    test:core | test:launcher | test:tool | test:test) return 0 ;;
    *) return 1 ;;
  esac
}

violations=0
while IFS= read -r file; do
  file_layer=$(layer_of_file "$file")
  [[ $file_layer == other ]] && continue
  while IFS=: read -r line header; do
    header_layer=$(layer_of_header "$header")
    if ! allowed "$file_layer" "$header_layer"; then
      echo "$file:$line: the $file_layer layer includes $header from the $header_layer layer" >&2
      violations=$((violations + 1))
    fi
  done < <(awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*[<"][^>"]+/) {
                  header = substr($0, RSTART, RLENGTH); sub(/^[^<"]*[<"]/, "", header)
                  print FNR ":" header }' "$file")
done < <(find src tools tests bench -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.rc' \) 2>/dev/null | sort)

if ((violations > 0)); then
  echo "layers: $violations include(s) point up the layers" >&2
  exit 1
fi
echo "layers: clean"
