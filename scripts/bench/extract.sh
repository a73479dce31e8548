# Extraction of 140 MiB of mixed content against bzip2 -dc, and its memory on 1 GiB of zeros.

# The inputs, made once: random bytes, their base64 and C headers, and 1 GiB of zeros.
make_extract_inputs() {
  if [[ ! -f $data/mixed.bz2 ]]; then
    {
      head -c 40M /dev/urandom
      head -c 60M /dev/urandom | base64
      (set +o pipefail; for _ in $(seq 1 40); do cat /usr/include/*.h; done | head -c 40M)
    } >"$data/mixed.bin.part"
    mv "$data/mixed.bin.part" "$data/mixed.bin"
    bzip2 -9 -c "$data/mixed.bin" >"$data/mixed.bz2.part" && mv "$data/mixed.bz2.part" "$data/mixed.bz2"
  fi
  if [[ ! -f $data/zeros-1g.bz2 ]]; then
    head -c 1G /dev/zero | bzip2 -1 >"$data/zeros-1g.bz2.part"
    mv "$data/zeros-1g.bz2.part" "$data/zeros-1g.bz2"
  fi
}

bench_extract() {
  echo "== extraction against bzip2 -dc" >&2
  make_extract_inputs
  local size
  size=$(stat -c %s "$data/mixed.bin")
  race 5 extract_copy "$data/mixed.bz2" "$data/x.out" -- \
    decode_into "$data/y.out" bzip2 -dc "$data/mixed.bz2"
  cmp "$data/x.out" "$data/mixed.bin"
  echo "extract_mib_per_s: $(mib_per_s "$size" "$ours")"
  echo "extract_vs_bzip2: $(ratio "$peer" "$ours")"
  ln -f "$data/zeros-1g.bz2" "$data/z.bz2"
  echo "extract_peak_rss_mib_1g: $(tool_peak_mib extract "$data/z.bz2" "$data/z.out")"
  rm -f "$data/x.out" "$data/y.out" "$data/z.out" "$data/x.bz2" "$data/z.bz2"
}
