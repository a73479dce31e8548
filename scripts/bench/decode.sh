# One 1 GiB .bz2 of mixed content on every core against bzip2 -dc and lbzip2 -dc, and with each
# job count.

# The input, made once: random bytes, their base64 and C headers, by lbzip2 for speed as one
# standard stream, as bzip2 -9 writes it.
make_decode_input() {
  [[ ! -f $data/mixed-1g.bz2 ]] || return 0
  (
    set +o pipefail
    {
      head -c 300M /dev/urandom
      head -c 400M /dev/urandom | base64
      for _ in $(seq 1 200); do cat /usr/include/*.h; done | head -c 200M
    } | head -c 1G >"$data/mixed-1g.bin"
  )
  lbzip2 -9 -c "$data/mixed-1g.bin" >"$data/mixed-1g.bz2.part"
  bzip2 -t "$data/mixed-1g.bz2.part" && mv "$data/mixed-1g.bz2.part" "$data/mixed-1g.bz2"
}

bench_decode() {
  echo "== one 1 GiB .bz2 of mixed content on every core against bzip2 -dc and lbzip2 -dc" >&2
  make_decode_input
  local cores source="$data/mixed-1g.bz2"
  cores=$(nproc)
  # Two rounds each: one decoding by bzip2 takes about a minute here.
  race 2 extract_copy "$source" "$data/x.out" -- decode_into "$data/y.out" bzip2 -dc "$source"
  cmp "$data/x.out" "$data/mixed-1g.bin"
  echo "decode_1g_seconds: $(fixed 2 "$ours")"
  echo "decode_1g_vs_bzip2: $(ratio "$peer" "$ours")"
  race 2 extract_copy "$source" "$data/x.out" -- \
    decode_into "$data/y.out" lbzip2 -dc "-n$cores" "$source"
  echo "decode_1g_vs_lbzip2_n$cores: $(ratio "$peer" "$ours")"
  for jobs in $(seq 1 "$cores"); do
    race 2 extract_copy "$source" "$data/x.out" "$jobs" -- true
    echo "decode_1g_jobs_${jobs}_seconds: $(fixed 2 "$ours")"
  done
  ln -f "$source" "$data/x.bz2"
  echo "decode_1g_peak_rss_mib: $(tool_peak_mib extract "$data/x.bz2" "$data/x.out")"
  rm -f "$data/x.out" "$data/y.out" "$data/x.bz2"
}
