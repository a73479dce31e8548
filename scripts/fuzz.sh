#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and runs each
# for SECONDS (default 60) on its seeds, tests/fuzz/corpus/<target>, and on what earlier runs here
# found, build/fuzz/corpus/<target>. A crash or a broken property stops the script; the input is
# kept in build/fuzz/crashes/. Once the fault is fixed, copy that input into the target's seeds as
# crash-<what>, so that every later run, scripts/test.sh's included, tries it again.
# Each run's time and executions are added to build/fuzz/runs.log.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   targets: manifest ini hosts bzip2 bzip2_block minisign
#                                           paths chunk_index chunk_list patch
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]} > 0)) || targets=(manifest ini hosts bzip2 bzip2_block minisign paths chunk_index chunk_list patch)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
mkdir -p build/fuzz/crashes
for target in "${targets[@]}"; do
  program=build/fuzz/tests/fuzz/tolvane_fuzz_$target
  [[ -x $program ]] || { echo "fuzz: no target $target" >&2 && exit 2; }
  mkdir -p "build/fuzz/corpus/$target"
  log=build/fuzz/$target.log
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/crashes/$target-" "build/fuzz/corpus/$target" \
    "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz: $target failed; the input is in build/fuzz/crashes/" >&2
    exit 1
  fi
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  echo "fuzz: $target ran ${seconds} s, $runs inputs, no fault"
  echo "$(date -u +%FT%TZ) $target $seconds $runs" >>build/fuzz/runs.log
done
