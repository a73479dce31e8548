# The start-up scan of 20,000 files / 2 GiB against md5sum one file after another, and the
# manifest reader over a large manifest in process (Google Benchmark).
scan_tree="$data/scan"

# The tree, made once: 2 GiB of random bytes in 100 folders of 200 files.
make_scan_tree() {
  [[ ! -f $scan_tree/.complete ]] || return 0
  rm -rf "$scan_tree" && mkdir -p "$scan_tree"
  (cd "$scan_tree" && head -c 2G /dev/urandom | split -b 107374 -a 5 -d - file-)
  spread "$scan_tree" file- d 100 200
  touch "$scan_tree/.complete"
}

scan_files() { find . -name 'file-*' -type f | sort; }
md5sum_scan_tree() { (cd "$scan_tree" && scan_files | xargs md5sum >"$data/scan.md5"); }

bench_scan() {
  echo "== start-up scan of 20,000 files / 2 GiB against md5sum one file after another" >&2
  make_scan_tree
  (cd "$scan_tree" && scan_files | xargs cat >/dev/null)
  local md5sum_seconds bytes
  md5sum_seconds=$(seconds md5sum_scan_tree)
  critical_section "$data/scan.md5" >"$scan_tree/files.lst"
  race 5 "$tool" scan "$scan_tree/files.lst" -- true
  "$tool" scan "$scan_tree/files.lst" >"$data/scan.out" 2>/dev/null
  bytes=$(du -sb --exclude=files.lst --exclude=.complete "$scan_tree" | cut -f1)
  echo "scan_seconds: $(fixed 2 "$ours")"
  echo "scan_vs_md5sum_sequential: $(ratio "$md5sum_seconds" "$ours")"
  echo "scan_lines_queued: $(awk '/queued/ {print $2}' "$data/scan.out")"
  echo "scan_bytes_read_per_tree_byte: $(awk -v b="$bytes" '/bytes_read/ {printf "%.3f", $2 / b}' "$data/scan.out")"
  manifest_reader_figures
}

# The manifest reader's figures from its Google Benchmark over a manifest of 200,000 lines.
manifest_reader_figures() {
  build/default/bench/tolvane_core_bench --benchmark_filter=BM_ManifestReader \
    --benchmark_format=csv 2>/dev/null >"$data/manifest.csv"
  echo "manifest_reader_lines_per_s: $(fixed 0 "$(benchmark_column "$data/manifest.csv" \
    BM_ManifestReaderFiles items_per_second)")"
  echo "manifest_reader_shape_mib_per_s: $(mib_per_s "$(benchmark_column "$data/manifest.csv" \
    BM_ManifestReaderShape bytes_per_second)" 1)"
}
