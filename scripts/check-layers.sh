#!/usr/bin/env bash
# Fails when a file includes a header from a layer above its own. The layers, bottom up:
#   core      src/core, itself in folders that each may use only the ones listed before it:
#               platform, util, texts, log, settings, worker, digest, bzip2, manifest, delta_formats,
#               transfer, trust, delta, hosts, run
#             (no GUI, nothing above it)
#   launcher  src/launcher: the launcher's logic without a window
#   gui       src/gui: the wx front end, the only layer that may include a wx header
#   tool      tools/: the operators' and headless programs, on the core alone
#   test      tests/ and bench/: anything but the wx front end
# Usage: scripts/check-layers.sh [ROOT]   (ROOT defaults to the repository)
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

# The core's folders, bottom up: a folder may include its own headers and those of the folders
# before it.
core_folders=(platform util texts log settings worker digest bzip2 manifest delta_formats transfer
  trust delta hosts run)

core_rank() {  # core_rank FOLDER: its place in core_folders, or nothing for another folder
  local i
  for i in "${!core_folders[@]}"; do
    if [[ ${core_folders[$i]} == "$1" ]]; then
      echo "$i"
      return
    fi
  done
}

# The layer a file belongs to, from its path: core:FOLDER for the core's.
layer_of_file() {
  case "$1" in
    src/core/*/*) echo "core:$(cut -d/ -f3 <<<"$1")" ;;
    src/core/*) echo core: ;;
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
  local folder=${1%%/*}
  if [[ $1 == */* && -n $(core_rank "$folder") ]]; then
    echo "core:$folder"
    return
  fi
  case "$1" in
    launcher/*) echo launcher ;;
    gui/*) echo gui ;;
    wx/*) echo wx ;;
    cli/* | publish/* | sync/*) echo tool ;;
    support/*) echo test ;;
    *) echo system ;;
  esac
}

allowed() {  # allowed FILE_LAYER HEADER_LAYER
  if [[ $1 == core:* && $2 == core:* ]]; then
    local own included
    own=$(core_rank "${1#core:}") included=$(core_rank "${2#core:}")
    [[ -n $own && -n $included ]] && ((included <= own))
    return
  fi
  set -- "${1%%:*}" "${2%%:*}"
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
      echo "$file:$line: the ${file_layer/:/ folder } layer includes $header from the ${header_layer/:/ folder } layer" >&2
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
