# The benchmark's shared parts, sourced by scripts/bench.sh before its sections: the programs
# measured, the data folder, timing races, ratios, peak memory and loopback servers. Every section
# prints its figures as "name: value" on standard output and its steps on standard error.

tool=build/default/bench/tolvane-bench
publish=build/default/tools/publish/tolvane-publish
sync=build/default/tools/sync/tolvane-sync
data="$(pwd)/build/bench-data"
# The processes of loopback servers still running, ended on exit by their ids.
server_pids=()

end_servers() {
  local pid
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
# Ends the server PID and forgets it, so that no later process that gets its id is ended.
stop_server() {
  kill "$1" && wait "$1" 2>/dev/null || true
  local pid kept=()
  for pid in "${server_pids[@]}"; do [[ $pid == "$1" ]] || kept+=("$pid"); done
  server_pids=("${kept[@]}")
}

# Builds the programs the sections run and makes the data folder.
prepare_bench() {
  scripts/deps.sh >/dev/null
  cmake --preset default >/dev/null
  cmake --build --preset default --target tolvane_md5_bench tolvane_core_bench tolvane-bench \
    tolvane-bench-inputs tolvane-publish tolvane-sync >/dev/null
  mkdir -p "$data"
}

# Runs OURS... and PEER... (split at "--") alternately ROUNDS times each (this machine is shared
# and noisy) and sets `ours` and `peer` to the fastest wall-clock seconds of each. A command that
# fails ends the benchmark: its times would mean nothing.
race() {
  local rounds=$1 split=2 taken
  shift
  while [[ ${!split} != -- ]]; do split=$((split + 1)); done
  local ours_command=("${@:1:split-1}") peer_command=("${@:split+1}")
  ours=inf peer=inf
  for _ in $(seq 1 "$rounds"); do
    taken=$(seconds "${ours_command[@]}")
    ours=$(lower "$taken" "$ours")
    taken=$(seconds "${peer_command[@]}")
    peer=$(lower "$taken" "$peer")
  done
}

# The wall-clock seconds COMMAND... takes, its output discarded.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || { echo "bench: failed: $*" >&2 && return 1; }
  elapsed "$start"
}

# Seconds since an $EPOCHREALTIME reading.
elapsed() { awk -v s="$1" -v e="$EPOCHREALTIME" 'BEGIN {print e - s}'; }
lower() { awk -v a="$1" -v b="$2" 'BEGIN {print (b == "inf" || a < b) ? a : b}'; }
# A number with DIGITS decimals.
fixed() { awk -v digits="$1" -v x="$2" 'BEGIN {printf "%.*f", digits, x}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
share() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
mib_per_s() { awk -v bytes="$1" -v s="$2" 'BEGIN {printf "%.0f", bytes / 1048576 / s}'; }
kib_to_mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
# The peak memory of tolvane-bench COMMAND..., as it reports it, in MiB.
tool_peak_mib() { "$tool" "$@" 2>&1 >/dev/null | awk -F': ' '/peak_rss_kib/ {printf "%.1f", $2 / 1024}'; }
# Runs COMMAND... with its output discarded and prints its peak resident memory in KiB.
peak_kib() {
  /usr/bin/time -o "$data/rss" -f %M "$@" >/dev/null
  cat "$data/rss"
}

# tolvane-bench extract of SOURCE.bz2 into OUT [JOBS]. The extraction deletes its source, so it
# gets a hard link of its own each time.
extract_copy() {
  local source=$1 out=$2
  shift 2
  ln -f "$source" "$data/x.bz2" && "$tool" extract "$data/x.bz2" "$out" "$@"
}
# bzip2 -dc (or another decoder's command) of SOURCE into OUT.
decode_into() {
  local out=$1
  shift
  "$@" >"$out"
}

# Decompression alone of the published tree FOLDER's files, already local, one bzip2 process per file on
# every core.
xargs_bzip2_dc() {
  (cd "$1" && find . -name '*.bz2' ! -name files.lst.bz2 -print0 |
    xargs -0 -n 1 "-P$(nproc)" bzip2 -dc >/dev/null)
}

# The MD5 list of every file under FOLDER (as md5sum prints it, sorted by path) but the player's
# own files a run leaves there.
folder_md5s() {
  (cd "$1" && find . -type f ! -name _settings.ini ! -name tolvane.lock | sort | xargs md5sum)
}

# Moves the files FOLDER/PREFIX* into COUNT sub-folders FOLDER/SUBPREFIX0.. of EACH files.
spread() {
  local folder=$1 prefix=$2 subprefix=$3 count=$4 each=$5
  local files=("$folder"/"$prefix"*)
  for i in $(seq 0 $((count - 1))); do
    mkdir -p "$folder/$subprefix$i"
    mv "${files[@]:$((i * each)):each}" "$folder/$subprefix$i/"
  done
}

# Writes a game folder's _settings.ini for the tree at URL, with AtRevision=REV when given.
settings_for() {
  local folder=$1 url=$2 rev=${3:-}
  printf '[main]\r\nUpdatesUrl=%s\r\n' "$url" >"$folder/_settings.ini"
  [[ -z $rev ]] || printf 'AtRevision=%s\r\n' "$rev" >>"$folder/_settings.ini"
}

# A manifest's files_critical section listing the files of an md5sum list (paths "./a/b").
critical_section() {
  printf '[files_critical]\r\n'
  awk '{sub(/^\.\//, "", $2); gsub(/\//, "\\", $2); printf "%s|%s|1\r\n", $2, $1}' "$1"
  printf '[/files_critical]\r\n'
}

# A file of SIZE random bytes (head -c units) at PATH, made once.
random_file() {
  local size=$1 path=$2
  [[ -f $path ]] || { head -c "$size" /dev/urandom >"$path.part" && mv "$path.part" "$path"; }
}

# Serves FOLDER with `tolvane-publish serve` on loopback and sets `serve_pid` and `serve_url`.
serve_tree() {
  "$publish" serve "$1" >"$data/serve.log" 2>&1 &
  serve_pid=$!
  server_pids+=("$serve_pid")
  for _ in $(seq 1 50); do grep -q serving "$data/serve.log" && break; sleep 0.1; done
  serve_url=$(grep -o 'http://[^ ]*' "$data/serve.log")
}
stop_tree() { stop_server "$serve_pid"; }

# Serves FOLDER with nginx on a free loopback port (as operators serve the tree) and sets
# `nginx_pid` and `nginx_url`. Given a LOG file too, nginx appends a line per request to it that
# starts with the bytes it sent for the request, headers included, and ends with the number of the
# connection it came on.
serve_nginx() {
  local root=$1 log=${2:-} work="$data/nginx" port logging="access_log off;"
  if [[ -n $log ]]; then
    logging="log_format sent '\$bytes_sent \$status \$request_method \$uri \"\$http_range\" \$connection';"
    logging+=" access_log $log sent;"
  fi
  port=$("$tool" free-port)
  rm -rf "$work" && mkdir -p "$work"
  cat >"$work/nginx.conf" <<CONF
daemon off; master_process off; pid $work/nginx.pid; error_log $work/error.log warn;
events { worker_connections 256; }
http { $logging default_type application/octet-stream; sendfile on;
  client_body_temp_path $work/body; proxy_temp_path $work/proxy; fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi; scgi_temp_path $work/scgi;
  server { listen 127.0.0.1:$port; root $root; } }
CONF
  /usr/sbin/nginx -p "$work/" -c "$work/nginx.conf" -e "$work/error.log" &
  nginx_pid=$!
  server_pids+=("$nginx_pid")
  for _ in $(seq 1 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
  nginx_url="http://127.0.0.1:$port/"
}
stop_nginx() { stop_server "$nginx_pid"; }

# A line with a round trip of RTT_MS to the loopback server at URL (tolvane-bench line): sets
# `line_pid` and `line_url`.
start_line() {
  local upstream=${1#http://127.0.0.1:} port_file="$data/line.port"
  rm -f "$port_file"
  "$tool" line "${upstream%/}" "$2" >"$port_file" &
  line_pid=$!
  server_pids+=("$line_pid")
  for _ in $(seq 1 50); do [[ -s $port_file ]] && break; sleep 0.1; done
  line_url="http://127.0.0.1:$(cat "$port_file")/"
}
stop_line() { stop_server "$line_pid"; }
# The lines of FILE, 0 while there is none.
log_lines() { if [[ -f $1 ]]; then wc -l <"$1"; else echo 0; fi; }

# The column COLUMN (by its header's name) of the benchmark NAME in the CSV that a Google
# Benchmark program wrote (`--benchmark_format=csv`; a name there carries its settings after "/").
benchmark_column() {
  local csv=$1 name=$2 column=$3
  awk -F, -v name="$name" -v column="$column" '
    $1 == "name" { for (i = 1; i <= NF; i++) if ($i == column) at = i }
    { sub(/^"/, "", $1); sub(/[\/"].*/, "", $1) }
    $1 == name { print $at }' "$csv"
}
