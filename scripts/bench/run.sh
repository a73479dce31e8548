# A whole update run from loopback of the 1 GiB client in 5,000 files (publish.sh's `client`, and
# the tree "publish" made): every core against one at a time, and against xargs -P bzip2 -dc;
# then the same run signed, and up-to-date runs.
run_game="$data/game"

# An empty game folder for the served tree.
fresh_game() { rm -rf "$run_game" && mkdir -p "$run_game" && settings_for "$run_game" "$serve_url"; }
# tolvane-sync OPTIONS... into a fresh game folder.
fresh_run() { fresh_game && "$sync" --dir "$run_game" "$@"; }
milliseconds() { awk -v t="$1" 'BEGIN {printf "%.1f", t * 1000}'; }

bench_run() {
  [[ -f $data/tree/files.lst.bz2 ]] || { echo "run: make the tree first: scripts/bench.sh publish" >&2; exit 2; }
  echo "== whole update run of the 1 GiB client in 5,000 files: every core against one at a time, and against xargs -P bzip2 -dc" >&2
  serve_tree "$data/tree"
  race 2 fresh_run -- fresh_run --jobs 1
  echo "update_run_seconds: $(fixed 1 "$ours")"
  echo "update_run_vs_jobs_1: $(ratio "$peer" "$ours")"
  for jobs in $(seq 1 "$(nproc)"); do
    race 1 fresh_run --jobs "$jobs" -- true
    echo "update_run_jobs_${jobs}_seconds: $(fixed 1 "$ours")"
  done
  race 2 fresh_run -- xargs_bzip2_dc "$data/tree"
  echo "update_run_vs_xargs_bzip2_dc: $(ratio "$peer" "$ours")"
  local unsigned=$ours
  fresh_game
  echo "update_run_peak_rss_mib: $(kib_to_mib "$(peak_kib "$sync" --dir "$run_game")")"
  cmp <(part_md5s "$run_game") <(part_md5s "$client")
  signed_run_figures "$unsigned"
  stop_tree
  rm -rf "$run_game" "$data/keys" "$data/tree/files.lst.bz2.minisig"
}

# The MD5 list of the client's files under FOLDER (its own marks and a player's files left out).
part_md5s() { (cd "$1" && find . -name 'part-*' -type f | sort | xargs md5sum); }

# The same run with the manifest signed (minisign) and the key trusted, against the unsigned
# run's SECONDS; then up-to-date runs signed against unsigned.
signed_run_figures() {
  echo "== the same run with the manifest signed (minisign) and the key trusted" >&2
  rm -rf "$data/keys" && mkdir -p "$data/keys"
  minisign -G -W -p "$data/keys/k.pub" -s "$data/keys/k.key" >/dev/null
  minisign -S -s "$data/keys/k.key" -m "$data/tree/files.lst.bz2" -t "rev:2" >/dev/null
  local key signed
  key=$(tail -n 1 "$data/keys/k.pub")
  signed=$(seconds fresh_run --public-key "$key")
  echo "update_run_signed_seconds: $(fixed 1 "$signed")"
  echo "update_run_signed_vs_unsigned: $(ratio "$1" "$signed")"
  # A run that finds the client up to date is the manifest, its signature and the critical scan:
  # the signature's whole cost shows there.
  race 5 "$sync" --dir "$run_game" --public-key "$key" -- "$sync" --dir "$run_game"
  echo "up_to_date_run_signed_ms: $(milliseconds "$ours")"
  echo "up_to_date_run_unsigned_ms: $(milliseconds "$peer")"
}
