# The install of 2,000 mixed files (most 40-100 KB, a third incompressible, forty of 8 MB) from a
# loopback nginx: every core against one at a time, and against xargs -P bzip2 -dc.
small_run="$data/small-run"

# The client and its tree, made once.
make_small_run_inputs() {
  [[ ! -f $small_run/.complete ]] || return 0
  rm -rf "$small_run" && mkdir -p "$small_run/client"
  build/default/bench/tolvane-bench-inputs small-run "$small_run/client"
  "$publish" build --client "$small_run/client" --out "$small_run/tree" --rev 1 >/dev/null
  touch "$small_run/.complete"
}

# tolvane-sync OPTIONS... into a fresh game folder for the served tree.
small_run_install() {
  rm -rf "$small_run/game" && mkdir -p "$small_run/game"
  settings_for "$small_run/game" "$nginx_url"
  "$sync" --dir "$small_run/game" "$@"
}

bench_small_run() {
  echo "== install of 2,000 mixed files (most 40-100 KB, a third incompressible, forty of 8 MB) from nginx: every core against one at a time, and against xargs -P bzip2 -dc" >&2
  make_small_run_inputs
  serve_nginx "$small_run/tree"
  race 3 small_run_install -- small_run_install --jobs 1
  echo "mixed_install_seconds: $(fixed 2 "$ours")"
  echo "mixed_install_vs_jobs_1: $(ratio "$peer" "$ours")"
  race 3 small_run_install -- xargs_bzip2_dc "$small_run/tree"
  echo "mixed_install_vs_xargs_bzip2_dc: $(ratio "$peer" "$ours")"
  cmp <(folder_md5s "$small_run/game") <(folder_md5s "$small_run/client")
  stop_nginx
}
