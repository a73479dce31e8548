# The first install of 20,000 small files (1-23 KB, a third incompressible) from a loopback nginx:
# the connections it opens, and its time against curl downloading the same files over one
# connection (curl -K, download only, nothing extracted or checked).
many_files="$data/many-files"

make_many_files_inputs() {
  [[ ! -f $many_files/.complete ]] || return 0
  rm -rf "$many_files" && mkdir -p "$many_files/client"
  build/default/bench/tolvane-bench-inputs many-files "$many_files/client"
  "$publish" build --client "$many_files/client" --out "$many_files/tree" --rev 1 >/dev/null
  # curl's list of the same files: one url and one output a file.
  curl_list_of "$many_files/tree" >"$many_files/curl-list.template"
  touch "$many_files/.complete"
}

# A tenth of them (2,000), for the line with a round trip.
make_many_files_line_inputs() {
  make_many_files_inputs
  [[ ! -f $many_files/.line-complete ]] || return 0
  rm -rf "$many_files/line-client" "$many_files/line-tree" && mkdir -p "$many_files/line-client"
  for folder in d0 d1 d2 d3 d4 d5 d6 d7 d8 d9; do
    cp -r "$many_files/client/$folder" "$many_files/line-client/"
  done
  "$publish" build --client "$many_files/line-client" --out "$many_files/line-tree" --rev 1 \
    >/dev/null
  curl_list_of "$many_files/line-tree" >"$many_files/line-curl-list.template"
  touch "$many_files/.line-complete"
}

# curl's list of the files of TREE: one url and one output a file, with %URL% and %OUT% to fill in.
curl_list_of() {
  (cd "$1" && find . -name '*.bz2' ! -name files.lst.bz2 | sort) |
    awk '{sub(/^\.\//, ""); printf "url = \"%%URL%%%s\"\noutput = \"%%OUT%%/%s\"\n", $0, $0}'
}

# tolvane-sync into a fresh game folder GAME for the tree at URL.
many_files_install() {
  rm -rf "$1" && mkdir -p "$1"
  settings_for "$1" "$2"
  "$sync" --dir "$1"
}

# curl of the list LIST, with OPTIONS..., into a fresh folder.
many_files_curl() {
  local list=$1
  shift
  rm -rf "$many_files/curl-out" && mkdir -p "$many_files/curl-out"
  curl -s --create-dirs "$@" -K "$list"
}

# The distinct connections of the log's requests since line FROM.
connections_since() {
  sleep 0.2
  tail -n +$(($1 + 1)) "$many_files/access.log" | awk '{seen[$NF] = 1} END {print length(seen)}'
}

bench_many_files() {
  echo "== first install of 20,000 small files (1-23 KB) from nginx: connections opened, and against curl -K over one connection (download only)" >&2
  make_many_files_inputs
  rm -f "$many_files/access.log"
  serve_nginx "$many_files/tree" "$many_files/access.log"
  sed -e "s|%URL%|$nginx_url|" -e "s|%OUT%|$many_files/curl-out|" \
    "$many_files/curl-list.template" >"$many_files/curl-list"
  local lines
  lines=$(log_lines "$many_files/access.log")
  many_files_install "$many_files/game" "$nginx_url" >/dev/null
  echo "many_files_install_connections: $(connections_since "$lines")"
  echo "many_files_install_requests: $(($(log_lines "$many_files/access.log") - lines))"
  cmp <(folder_md5s "$many_files/game") <(folder_md5s "$many_files/client")
  race 3 many_files_install "$many_files/game" "$nginx_url" -- \
    many_files_curl "$many_files/curl-list"
  echo "many_files_install_seconds: $(fixed 2 "$ours")"
  echo "many_files_install_vs_curl_one_connection: $(ratio "$peer" "$ours")"
  stop_nginx
}

# The same install of a tenth of the files (2,000) over a line with a round trip of 30 ms, against
# curl downloading them over 8 connections at once (download only).
bench_many_files_line() {
  echo "== first install of 2,000 small files over a line with a 30 ms round trip: against curl --parallel --parallel-max 8 (download only)" >&2
  make_many_files_line_inputs
  serve_nginx "$many_files/line-tree"
  start_line "$nginx_url" 30
  sed -e "s|%URL%|$line_url|" -e "s|%OUT%|$many_files/curl-out|" \
    "$many_files/line-curl-list.template" >"$many_files/line-curl-list"
  race 1 many_files_install "$many_files/line-game" "$line_url" -- \
    many_files_curl "$many_files/line-curl-list" --parallel --parallel-max 8
  echo "many_files_30ms_install_seconds: $(fixed 2 "$ours")"
  echo "many_files_30ms_install_vs_curl_parallel_8: $(ratio "$peer" "$ours")"
  cmp <(folder_md5s "$many_files/line-game") <(folder_md5s "$many_files/line-client")
  stop_line
  stop_nginx
}
