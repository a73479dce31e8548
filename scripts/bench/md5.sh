# Our MD5 against OpenSSL's on one 64 MiB buffer, one core (Google Benchmark).
bench_md5() {
  echo "== MD5 against OpenSSL, 64 MiB buffer, one core" >&2
  build/default/bench/tolvane_md5_bench --benchmark_format=csv 2>/dev/null >"$data/md5.csv"
  local ours openssl
  ours=$(benchmark_column "$data/md5.csv" BM_TolvaneMD5 bytes_per_second)
  openssl=$(benchmark_column "$data/md5.csv" BM_OpenSslMD5 bytes_per_second)
  echo "md5_mib_per_s: $(mib_per_s "$ours" 1)"
  echo "md5_vs_openssl: $(ratio "$ours" "$openssl")"
}
