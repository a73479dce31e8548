# The full check of 200,000 small files by tolvane-sync (from a loopback nginx) against md5sum in
# one process and in two.
small_scan="$data/small-scan"

# The files, made once: 200,000 random files of 2 KiB in 200 folders, and their manifest.
make_small_scan_inputs() {
  [[ ! -f $small_scan/.complete ]] || return 0
  rm -rf "$small_scan" && mkdir -p "$small_scan/game" "$small_scan/www"
  (cd "$small_scan/game" && head -c 409600000 /dev/urandom | split -b 2048 -a 6 -d - f-)
  spread "$small_scan/game" f- d 200 1000
  (cd "$small_scan/game" && find . -name 'f-*' -type f | sort | xargs md5sum) >"$small_scan/md5"
  {
    printf '[settings]\r\nRev|1\r\nModHosts|0\r\n[/settings]\r\n'
    critical_section "$small_scan/md5"
  } | bzip2 >"$small_scan/www/files.lst.bz2"
  touch "$small_scan/.complete"
}

# md5sum of every small file, through xargs with OPTIONS...
md5sum_small_files() {
  (cd "$small_scan/game" && find . -name 'f-*' -type f -print0 | xargs -0 "$@" md5sum >/dev/null)
}

bench_small_scan() {
  echo "== full check of 200,000 small files against md5sum in one process and in two" >&2
  make_small_scan_inputs
  serve_nginx "$small_scan/www"
  settings_for "$small_scan/game" "$nginx_url" 1
  (cd "$small_scan/game" && find . -name 'f-*' -type f -print0 | xargs -0 cat >/dev/null)
  local check=("$sync" --dir "$small_scan/game" --full-check)
  race 3 "${check[@]}" -- md5sum_small_files -P2 -n 100000
  echo "small_full_check_seconds: $(fixed 2 "$ours")"
  echo "small_full_check_vs_md5sum_two_processes: $(ratio "$peer" "$ours")"
  race 3 "${check[@]}" -- md5sum_small_files
  echo "small_full_check_vs_md5sum_one_process: $(ratio "$peer" "$ours")"
  echo "small_full_check_output_lines: $("${check[@]}" | wc -l)"
  stop_nginx
}
