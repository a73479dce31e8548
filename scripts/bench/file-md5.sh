# FileMD5 of 1 GiB in the page cache against md5sum.
bench_file_md5() {
  echo "== FileMD5 against md5sum, 1 GiB in page cache" >&2
  random_file 1G "$data/1g.bin"
  cat "$data/1g.bin" >/dev/null
  race 5 "$tool" md5 "$data/1g.bin" -- md5sum "$data/1g.bin"
  echo "file_md5_mib_per_s: $(mib_per_s $((1 << 30)) "$ours")"
  echo "file_md5_vs_md5sum: $(ratio "$peer" "$ours")"
  echo "file_md5_peak_rss_mib_1g: $(tool_peak_mib md5 "$data/1g.bin")"
}
