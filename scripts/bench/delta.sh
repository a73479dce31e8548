# Updates of large files by their changed parts from a loopback nginx whose log counts every byte
# sent, against whole .bz2 downloads, zsync and xdelta3; the in-process chunker and fetch plan
# (Google Benchmark).
delta="$data/delta"
delta_game="$delta/game"
access_log="$delta/access.log"
delta_log="$delta/state/tolvane/updates.log"
large_files=(pack.pak system/engine.dll ui/bundle.js)

# Publishes the revisions the generator wrote, each tree one build after another as an
# operator's; a copy taken between two builds goes on to a revision of its own.
publish_delta_trees() {
  echo "   publishing the pack, revisions 1 and 2" >&2
  publish_quietly "$delta/in/pack-1" "$delta/pack" 1
  cp -a "$delta/pack" "$delta/all-new"
  publish_quietly "$delta/in/pack-2" "$delta/pack" 2
  cp -a "$delta/pack" "$delta/pack-3"
  echo "   publishing the pack's revision 3" >&2
  publish_quietly "$delta/in/pack-3" "$delta/pack-3" 3
  echo "   publishing a revision 2 of the pack that is all new" >&2
  publish_quietly "$delta/in/pack-new" "$delta/all-new" 2
  echo "   publishing the whole client, revisions 1 and 2" >&2
  publish_quietly "$delta/in/rev-1" "$delta/client" 1
  local chunks_before
  chunks_before=$(du -sb "$delta/client/chunks" | cut -f1)
  publish_quietly "$delta/in/rev-2" "$delta/client" 2
  echo $(($(du -sb "$delta/client/chunks" | cut -f1) - chunks_before)) >"$delta/chunks-added"
}
publish_quietly() { "$publish" build --client "$1" --out "$2" --rev "$3" >/dev/null; }

make_delta_inputs() {
  [[ ! -f $delta/.complete ]] || return 0
  rm -rf "$delta" && mkdir -p "$delta/in"
  echo "   generating the revisions" >&2
  build/default/bench/tolvane-bench-inputs delta "$delta/in"
  publish_delta_trees
  touch "$delta/.complete"
}

# A fresh player's folder at revision REV of the tree TREE, holding the old files given as
# SOURCE:PATH (SOURCE under in/).
player() {
  local tree=$1 rev=$2 pair
  shift 2
  rm -rf "$delta_game" && mkdir -p "$delta_game"
  for pair; do
    mkdir -p "$(dirname "$delta_game/${pair#*:}")"
    cp "$delta/in/${pair%%:*}" "$delta_game/${pair#*:}"
  done
  settings_for "$delta_game" "$nginx_url$tree/" "$rev"
}
delta_sync() { XDG_STATE_HOME="$delta/state" "$sync" --dir "$delta_game" "$@"; }
# A player of TREE at revision 1 with the pack of revision 1, then tolvane-sync OPTIONS...
pack_run() {
  local tree=$1
  shift
  player "$tree" 1 pack-1/pack.pak:pack.pak && delta_sync "$@"
}

# The bytes nginx sent since its log had LINES lines. A request is logged as its last byte
# leaves, so a moment's wait lets the last one in.
sent_since() { sleep 0.2; tail -n +$(($1 + 1)) "$access_log" | awk '{sum += $1} END {print sum + 0}'; }

# One run of tolvane-sync with OPTIONS on the player's folder: sets `sent` (the bytes nginx sent
# for it) and `rss_kib` (its peak), and repeats what the log says of each large file.
measured_sync() {
  local lines logged
  lines=$(log_lines "$access_log")
  logged=$(log_lines "$delta_log")
  rss_kib=$(XDG_STATE_HOME="$delta/state" peak_kib "$sync" --dir "$delta_game" "$@")
  sent=$(sent_since "$lines")
  tail -n +$((logged + 1)) "$delta_log" | grep -E '^ *(по частям|целиком):' |
    sed 's/^ */   log: /' >&2 || true
}
# measured_sync OPTIONS..., then the player's file PATH must be the generator's EXPECTED.
measured_sync_to() {
  local path=$1 expected=$2
  shift 2
  measured_sync "$@"
  cmp "$delta_game/$path" "$delta/in/$expected"
}

# zsync of the uncompressed file PATH (under in/) from the local copy SEED (under in/), which it
# only reads: adds the bytes nginx sent, the .zsync included, to `zsync_sent`.
zsync_fetch() {
  local path=$1 seed=$2 name lines
  name=$(basename "$path")
  zsyncmake -u "${nginx_url}in/$path" -o "$delta/zsync/$name.zsync" "$delta/in/$path"
  rm -rf "$delta/zsync/work" && mkdir -p "$delta/zsync/work"
  lines=$(log_lines "$access_log")
  (cd "$delta/zsync/work" && zsync -q -i "$delta/in/$seed" -o out "${nginx_url}zsync/$name.zsync") \
    >/dev/null 2>&1
  cmp "$delta/zsync/work/out" "$delta/in/$path"
  zsync_sent=$((zsync_sent + $(sent_since "$lines")))
}
# The bytes nginx sent for a plain download of URL, added to `zsync_sent`.
whole_fetch() {
  local lines
  lines=$(log_lines "$access_log")
  curl -sf -o /dev/null "$1"
  zsync_sent=$((zsync_sent + $(sent_since "$lines")))
}

# xdelta3's patch from revision 1's pack to revision 2's: its size is the floor. The source window
# holds the whole old file: with xdelta3's default of 64 MiB, matches beyond it are lost.
xdelta3_pack_patch() {
  local window=$((128 << 20)) old="$delta/in/pack-1/pack.pak"
  xdelta3 -9 -B "$window" -e -f -s "$old" "$delta/in/pack-2/pack.pak" "$delta/pack.xd3"
  xdelta3 -d -B "$window" -f -s "$old" "$delta/pack.xd3" "$delta/pack.out"
  cmp "$delta/pack.out" "$delta/in/pack-2/pack.pak"
  rm -f "$delta/pack.out"
}

# Sets `pack_rss` and `whole_rss`, the peaks of the pack's runs by parts and whole, for
# time_figures.
pack_figures() {
  echo "   the pack: ten edits bringing 397 KB into 96 MiB" >&2
  player pack 1 pack-1/pack.pak:pack.pak
  measured_sync_to pack.pak pack-2/pack.pak
  local pack_bytes=$sent pack_whole
  pack_rss=$rss_kib
  player pack 1 pack-1/pack.pak:pack.pak
  measured_sync_to pack.pak pack-2/pack.pak --no-delta
  pack_whole=$sent whole_rss=$rss_kib
  echo "   the pack by zsync and xdelta3" >&2
  zsync_sent=0
  zsync_fetch pack-2/pack.pak pack-1/pack.pak
  xdelta3_pack_patch
  echo "delta_pack_bytes: $pack_bytes"
  echo "delta_pack_whole_bytes: $pack_whole"
  echo "delta_pack_zsync_bytes: $zsync_sent"
  echo "delta_pack_xdelta3_bytes: $(stat -c %s "$delta/pack.xd3")"
  echo "delta_pack_vs_zsync: $(ratio "$zsync_sent" "$pack_bytes")"
  echo "delta_pack_share_of_whole: $(share "$pack_bytes" "$pack_whole")"
}

revision_figures() {
  echo "   a whole revision: the pack, a native library, a script bundle, five small files" >&2
  local old_files=() path revision_bytes
  while IFS= read -r path; do old_files+=("rev-1/$path:$path"); done \
    < <(cd "$delta/in/rev-1" && find . -type f -printf '%P\n' | sort)
  player client 1 "${old_files[@]}"
  measured_sync
  cmp <(folder_md5s "$delta_game") <(folder_md5s "$delta/in/rev-2")
  revision_bytes=$sent
  zsync_sent=0
  for path in "${large_files[@]}"; do zsync_fetch "rev-2/$path" "rev-1/$path"; done
  # Small files zsync fetches whole at best: their .bz2, from the same server.
  for path in $(cd "$delta/in/rev-2" && find data -type f | sort); do
    whole_fetch "${nginx_url}client/$path.bz2"
  done
  echo "delta_revision_bytes: $revision_bytes"
  echo "delta_revision_zsync_bytes: $zsync_sent"
  echo "delta_revision_vs_zsync: $(ratio "$zsync_sent" "$revision_bytes")"
}

# bzip2 -9 of PATH under revision 2's files: its compressed size.
bzip2_9_size() { bzip2 -9 -c "$delta/in/rev-2/$1" | wc -c; }

compression_figures() {
  echo "   the large files' .bz2 against bzip2 -9" >&2
  local published=0 large_size=0 reference=0 path new_compressed
  for path in "${large_files[@]}"; do
    published=$((published + $(stat -c %s "$delta/client/$path.bz2")))
    large_size=$((large_size + $(stat -c %s "$delta/in/rev-2/$path")))
    reference=$((reference + $(bzip2_9_size "$path")))
  done
  echo "delta_bz2_size_vs_bzip2_9: $(share "$published" "$reference")"
  # The bound takes the revision's new content compressed as bzip2 -9 of every new byte its edits
  # of the large files brought, concatenated (the generator writes them to new-2.bin).
  new_compressed=$(bzip2 -9 -c "$delta/in/new-2.bin" | wc -c)
  echo "delta_chunks_added_bytes: $(cat "$delta/chunks-added")"
  echo "delta_chunks_bound_bytes: $((2 * new_compressed + large_size / 100))"
}

behind_figures() {
  echo "   a player two revisions behind, and a damaged copy" >&2
  player pack-3 1 pack-1/pack.pak:pack.pak
  measured_sync_to pack.pak pack-3/pack.pak
  echo "delta_two_behind_bytes: $sent"
  player pack-3 1 pack-1/pack.pak:pack.pak
  measured_sync_to pack.pak pack-3/pack.pak --no-delta
  echo "delta_two_behind_whole_bytes: $sent"
  player pack-3 2 pack-damaged.pak:pack.pak
  measured_sync_to pack.pak pack-3/pack.pak
  echo "delta_damaged_bytes: $sent"
  player pack-3 2 pack-damaged.pak:pack.pak
  measured_sync_to pack.pak pack-3/pack.pak --no-delta
  echo "delta_damaged_whole_bytes: $sent"
}

time_figures() {
  echo "   time on loopback: the pack, and a pack whose every byte changed (fresh folders included)" >&2
  race 3 pack_run pack -- pack_run pack --no-delta
  echo "delta_little_changed_seconds: $ours"
  echo "delta_little_changed_whole_seconds: $peer"
  echo "delta_little_changed_vs_whole: $(ratio "$peer" "$ours")"
  player all-new 1 pack-1/pack.pak:pack.pak
  measured_sync_to pack.pak pack-new/pack.pak
  race 3 pack_run all-new -- pack_run all-new --no-delta
  echo "delta_all_changed_seconds: $ours"
  echo "delta_all_changed_whole_seconds: $peer"
  echo "delta_all_changed_vs_whole: $(ratio "$peer" "$ours")"
  echo "delta_peak_rss_mib: $(kib_to_mib "$pack_rss")"
  echo "delta_whole_peak_rss_mib: $(kib_to_mib "$whole_rss")"
}

# The chunker's and the fetch plan's figures from their Google Benchmarks.
in_process_figures() {
  build/default/bench/tolvane_core_bench '--benchmark_filter=BM_Chunker|BM_FetchPlan' \
    --benchmark_format=csv 2>/dev/null >"$delta/core.csv"
  echo "delta_chunker_mib_per_s: $(mib_per_s "$(benchmark_column "$delta/core.csv" BM_Chunker \
    bytes_per_second)" 1)"
  echo "delta_fetch_plan_chunks_per_s: $(fixed 0 "$(benchmark_column "$delta/core.csv" \
    BM_FetchPlan items_per_second)")"
}

bench_delta() {
  echo "== updates of large files by their changed parts from nginx, against whole .bz2 downloads, zsync and xdelta3" >&2
  make_delta_inputs
  rm -rf "$delta/state" "$delta/zsync" "$access_log" && mkdir -p "$delta/zsync"
  # One nginx serves the trees and, for zsync, the uncompressed files under in/.
  serve_nginx "$delta" "$access_log"
  pack_figures
  revision_figures
  compression_figures
  behind_figures
  time_figures
  stop_nginx
  in_process_figures
  rm -rf "$delta_game" "$delta/zsync" "$delta/pack.xd3"
}
