#!/usr/bin/env bash
# Builds the benchmarks and prints one line per figure ("name: value"). Inputs are generated once
# under build/bench-data and reused. Ratios above 1 mean Tolvane is faster than its peer.
#   scripts/bench.sh [SECTION...]   sections: md5 file-md5 extract decode roundtrip fetch publish
#                                   publish-large scan run small-scan small-run many-files
#                                   many-files-line delta
#                                   (default: all; "run" needs the tree "publish" makes)
# Each section is scripts/bench/SECTION.sh over the shared scripts/bench/lib.sh.
set -euo pipefail
all_sections=(md5 file-md5 extract decode roundtrip fetch publish publish-large scan run small-scan
  small-run many-files many-files-line delta)
cd "$(dirname "$0")/.."

source scripts/bench/lib.sh
# A file may hold several sections (many-files.sh: many-files and many-files-line; publish.sh:
# publish and publish-large).
for section in "${all_sections[@]}"; do
  if [[ -f scripts/bench/$section.sh ]]; then source "scripts/bench/$section.sh"; fi
done
trap end_servers EXIT

wanted=" ${*:-${all_sections[*]}} "
for section in $wanted; do
  [[ " ${all_sections[*]} " == *" $section "* ]] ||
    { echo "bench: no section $section (sections: ${all_sections[*]})" >&2; exit 2; }
done

prepare_bench
# The sections run in their own order whatever the order asked: "run" follows "publish".
for section in "${all_sections[@]}"; do
  [[ $wanted != *" $section "* ]] || "bench_${section//-/_}"
done
