# A 1 GiB download over loopback against curl -o, and the speed cap held.
bench_fetch() {
  echo "== download of 1 GiB over loopback against curl -o" >&2
  random_file 1G "$data/1g.bin"
  mkdir -p "$data/www"
  ln -f "$data/1g.bin" "$data/www/1g.bin"
  serve_tree "$data/www"
  race 5 "$tool" fetch "${serve_url}1g.bin" "$data/dl.bin" -- \
    curl -s -o "$data/dl2.bin" "${serve_url}1g.bin"
  cmp "$data/dl.bin" "$data/1g.bin"
  echo "fetch_mib_per_s: $(mib_per_s $((1 << 30)) "$ours")"
  echo "fetch_vs_curl: $(ratio "$peer" "$ours")"
  # 48 MiB at 8 MiB/s should take 6 s; the figure is the speed held over the cap.
  head -c 48M "$data/1g.bin" >"$data/www/48m.bin"
  local capped
  capped=$(seconds "$tool" fetch "${serve_url}48m.bin" "$data/dl.bin" 8192)
  echo "limit_rate_8_mib_per_s_held: $(awk -v s="$capped" 'BEGIN {printf "%.3f", 48 / s / 8}')"
  rm -f "$data/www/48m.bin" "$data/dl.bin" "$data/dl2.bin"
  stop_tree
}
