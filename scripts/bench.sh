#!/usr/bin/env bash
# Builds the benchmarks and prints one line per figure ("name: value"). Inputs are generated once
# under build/bench-data and reused. Ratios above 1 mean Tolvane is faster than its peer.
#   scripts/bench.sh [SECTION...]   sections: md5 file-md5 extract decode roundtrip fetch publish
#                                   scan run small-scan small-run (default: all; "run" needs the
#                                   tree "publish" makes)
set -euo pipefail
sections=" ${*:-md5 file-md5 extract decode roundtrip fetch publish scan run small-scan small-run} "
want() { [[ $sections == *" $1 "* ]]; }
server="" nginx=""
trap 'for pid in $server $nginx; do kill "$pid" 2>/dev/null || true; done' EXIT
cd "$(dirname "$0")/.."

scripts/deps.sh >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default --target tolvane_md5_bench tolvane-bench tolvane-publish tolvane-sync \
  >/dev/null
tool=build/default/bench/tolvane-bench
data="$(pwd)/build/bench-data"
client="$data/client"
mkdir -p "$data"

# Runs two commands alternately ROUNDS times each (default 5: this machine is shared and noisy)
# and sets `ours` and `peer` to the fastest wall-clock seconds of each.
race() {
  local ours_command=$1 peer_command=$2 rounds=${3:-5}
  ours="" peer=""
  for _ in $(seq 1 "$rounds"); do
    ours=$(seconds "$ours_command" "$ours")
    peer=$(seconds "$peer_command" "$peer")
  done
}
# Runs a command and prints its seconds, or the best so far ($2) when that is lower.
seconds() {
  local start taken
  start=$(date +%s.%N)
  eval "$1" >/dev/null 2>&1
  taken=$(elapsed "$start")
  awk -v t="$taken" -v best="${2:-inf}" 'BEGIN {print (best == "inf" || t < best) ? t : best}'
}

# Seconds since a `date +%s.%N` reading.
elapsed() { awk -v s="$1" -v e="$(date +%s.%N)" 'BEGIN {print e - s}'; }

# Moves the files FOLDER/PREFIX* into COUNT sub-folders FOLDER/SUBPREFIX0.. of EACH files.
spread() {
  local folder=$1 prefix=$2 subprefix=$3 count=$4 each=$5
  local files=("$folder"/"$prefix"*)
  for i in $(seq 0 $((count - 1))); do
    mkdir -p "$folder/$subprefix$i"
    mv "${files[@]:$((i * each)):each}" "$folder/$subprefix$i/"
  done
}

# Serves FOLDER with nginx on a free loopback port (as operators serve the tree) and sets `nginx`
# (its process id) and `nginx_url`.
serve_nginx() {
  local root=$1 work="$data/nginx" port
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  rm -rf "$work" && mkdir -p "$work"
  cat >"$work/nginx.conf" <<CONF
daemon off; master_process off; pid $work/nginx.pid; error_log $work/error.log warn;
events { worker_connections 256; }
http { access_log off; default_type application/octet-stream; sendfile on;
  client_body_temp_path $work/body; proxy_temp_path $work/proxy; fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi; scgi_temp_path $work/scgi;
  server { listen 127.0.0.1:$port; root $root; } }
CONF
  /usr/sbin/nginx -p "$work/" -c "$work/nginx.conf" -e "$work/error.log" &
  nginx=$!
  for _ in $(seq 1 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
  nginx_url="http://127.0.0.1:$port/"
}
stop_nginx() { kill "$nginx" && wait "$nginx" 2>/dev/null || true; nginx=""; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
mib_per_s() { awk -v bytes="$1" -v s="$2" 'BEGIN {printf "%.0f", bytes / 1048576 / s}'; }
peak_mib() { "$@" 2>&1 >/dev/null | awk -F': ' '/peak_rss_kib/ {printf "%.1f", $2 / 1024}'; }

echo "== inputs (made once)" >&2
if (want file-md5 || want fetch) && [[ ! -f $data/1g.bin ]]; then
  head -c 1G /dev/urandom >"$data/1g.bin.part" && mv "$data/1g.bin.part" "$data/1g.bin"
fi
if want extract && [[ ! -f $data/mixed.bz2 ]]; then
  {
    head -c 40M /dev/urandom
    head -c 60M /dev/urandom | base64
    (set +o pipefail; for _ in $(seq 1 40); do cat /usr/include/*.h; done | head -c 40M)
  } >"$data/mixed.bin.part"
  mv "$data/mixed.bin.part" "$data/mixed.bin"
  bzip2 -9 -c "$data/mixed.bin" >"$data/mixed.bz2.part" && mv "$data/mixed.bz2.part" "$data/mixed.bz2"
fi
if want extract && [[ ! -f $data/zeros-1g.bz2 ]]; then
  head -c 1G /dev/zero | bzip2 -1 >"$data/zeros-1g.bz2.part" && mv "$data/zeros-1g.bz2.part" "$data/zeros-1g.bz2"
fi

if want md5; then
echo "== MD5 against OpenSSL, 64 MiB buffer, one core" >&2
build/default/bench/tolvane_md5_bench --benchmark_format=csv 2>/dev/null >"$data/md5.csv"
ours=$(awk -F, '/BM_TolvaneMD5/ {print $6}' "$data/md5.csv")
openssl=$(awk -F, '/BM_OpenSslMD5/ {print $6}' "$data/md5.csv")
echo "md5_mib_per_s: $(awk -v b="$ours" 'BEGIN {printf "%.0f", b / 1048576}')"
echo "md5_vs_openssl: $(ratio "$ours" "$openssl")"
fi

if want file-md5; then
echo "== FileMD5 against md5sum, 1 GiB in page cache" >&2
cat "$data/1g.bin" >/dev/null
race "$tool md5 $data/1g.bin" "md5sum $data/1g.bin"
echo "file_md5_mib_per_s: $(mib_per_s $((1 << 30)) "$ours")"
echo "file_md5_vs_md5sum: $(ratio "$peer" "$ours")"
echo "file_md5_peak_rss_mib_1g: $(peak_mib "$tool" md5 "$data/1g.bin")"
fi

if want extract; then
echo "== extraction against bzip2 -dc" >&2
size=$(stat -c %s "$data/mixed.bin")
# The extraction deletes its source, so it gets a hard link of its own each time.
race "ln -f $data/mixed.bz2 $data/x.bz2 && $tool extract $data/x.bz2 $data/x.out" \
  "bzip2 -dc $data/mixed.bz2 >$data/y.out"
cmp "$data/x.out" "$data/mixed.bin"
echo "extract_mib_per_s: $(mib_per_s "$size" "$ours")"
echo "extract_vs_bzip2: $(ratio "$peer" "$ours")"
ln -f "$data/zeros-1g.bz2" "$data/z.bz2"
echo "extract_peak_rss_mib_1g: $(peak_mib "$tool" extract "$data/z.bz2" "$data/z.out")"
rm -f "$data/x.out" "$data/y.out" "$data/z.out" "$data/x.bz2" "$data/z.bz2"
fi

if want decode && [[ ! -f $data/mixed-1g.bz2 ]]; then
  (
    set +o pipefail
    {
      head -c 300M /dev/urandom
      head -c 400M /dev/urandom | base64
      for _ in $(seq 1 200); do cat /usr/include/*.h; done | head -c 200M
    } | head -c 1G >"$data/mixed-1g.bin"
  )
  # Made by lbzip2 for speed: one standard stream, as bzip2 -9 writes it.
  lbzip2 -9 -c "$data/mixed-1g.bin" >"$data/mixed-1g.bz2.part"
  bzip2 -t "$data/mixed-1g.bz2.part" && mv "$data/mixed-1g.bz2.part" "$data/mixed-1g.bz2"
fi

if want decode; then
echo "== one 1 GiB .bz2 of mixed content on every core against bzip2 -dc and lbzip2 -dc" >&2
cores=$(nproc)
# Two rounds each: one decoding by bzip2 takes about a minute here.
race "ln -f $data/mixed-1g.bz2 $data/x.bz2 && $tool extract $data/x.bz2 $data/x.out" \
  "bzip2 -dc $data/mixed-1g.bz2 >$data/y.out" 2
cmp "$data/x.out" "$data/mixed-1g.bin"
echo "decode_1g_seconds: $(awk -v t="$ours" 'BEGIN {printf "%.2f", t}')"
echo "decode_1g_vs_bzip2: $(ratio "$peer" "$ours")"
race "ln -f $data/mixed-1g.bz2 $data/x.bz2 && $tool extract $data/x.bz2 $data/x.out" \
  "lbzip2 -dc -n$cores $data/mixed-1g.bz2 >$data/y.out" 2
echo "decode_1g_vs_lbzip2_n$cores: $(ratio "$peer" "$ours")"
for jobs in $(seq 1 "$cores"); do
  race "ln -f $data/mixed-1g.bz2 $data/x.bz2 && $tool extract $data/x.bz2 $data/x.out $jobs" true 2
  echo "decode_1g_jobs_${jobs}_seconds: $(awk -v t="$ours" 'BEGIN {printf "%.2f", t}')"
done
ln -f "$data/mixed-1g.bz2" "$data/x.bz2"
echo "decode_1g_peak_rss_mib: $(peak_mib "$tool" extract "$data/x.bz2" "$data/x.out")"
rm -f "$data/x.out" "$data/y.out" "$data/x.bz2"
fi

if want roundtrip; then
echo "== notification round trip, plain main loop" >&2
echo "notification_roundtrip_median_us: $("$tool" roundtrip 200000 2>/dev/null)"
echo "notification_roundtrip_idle_main_median_us: $("$tool" roundtrip 2000 2000 2>/dev/null)"
cmake --build --preset default --target tolvane_wx_roundtrip >/dev/null
echo "notification_roundtrip_wx_event_loop_median_us: $(xvfb-run -a build/default/bench/tolvane_wx_roundtrip 20000 2>/dev/null)"
fi

if want fetch; then
echo "== download of 1 GiB over loopback against curl -o" >&2
mkdir -p "$data/www"
ln -f "$data/1g.bin" "$data/www/1g.bin"
build/default/tools/publish/tolvane-publish serve "$data/www" >"$data/serve.log" 2>&1 &
server=$!
for _ in $(seq 1 50); do grep -q serving "$data/serve.log" && break; sleep 0.1; done
url="$(grep -o 'http://[^ ]*' "$data/serve.log")1g.bin"
race "$tool fetch $url $data/dl.bin" "curl -s -o $data/dl2.bin $url"
cmp "$data/dl.bin" "$data/1g.bin"
echo "fetch_mib_per_s: $(mib_per_s $((1 << 30)) "$ours")"
echo "fetch_vs_curl: $(ratio "$peer" "$ours")"
# The speed cap: 48 MiB at 8 MiB/s should take 6 s; the figure is the speed held over the cap.
head -c 48M "$data/1g.bin" >"$data/www/48m.bin"
start=$(date +%s.%N)
"$tool" fetch "${url%1g.bin}48m.bin" "$data/dl.bin" 8192
capped=$(elapsed "$start")
echo "limit_rate_8_mib_per_s_held: $(awk -v s="$capped" 'BEGIN {printf "%.3f", 48 / s / 8}')"
rm -f "$data/www/48m.bin"
kill $server
rm -f "$data/dl.bin" "$data/dl2.bin"
fi

if want publish; then
echo "== tolvane-publish build of 1 GiB in 5,000 files against bzip2 -9 one file after another" >&2
if [[ ! -f $client/.complete ]]; then
  rm -rf "$client" && mkdir -p "$client"
  (set +o pipefail; head -c 800M /dev/urandom | base64 -w 120 | head -c 1G >"$data/client.all")
  (cd "$client" && split -b 214748 -a 4 -d "../client.all" part- && rm ../client.all)
  spread "$client" part- folder- 50 100
  touch "$client/.complete"
fi
rm -rf "$data/tree"
start=$(date +%s.%N)
build/default/tools/publish/tolvane-publish build --client "$client" --out "$data/tree" --rev 1 >/dev/null
full=$(elapsed "$start")
start=$(date +%s.%N)
find "$client" -name 'part-*' -type f -print0 | xargs -0 bzip2 -9 -c >/dev/null
peer=$(elapsed "$start")
echo x >>"$client/folder-7/$(ls "$client/folder-7" | head -1)"
start=$(date +%s.%N)
build/default/tools/publish/tolvane-publish build --client "$client" --out "$data/tree" --rev 2 >/dev/null
again=$(elapsed "$start")
echo "publish_full_seconds: $(awk -v t="$full" 'BEGIN {printf "%.1f", t}')"
echo "publish_vs_bzip2_sequential: $(ratio "$peer" "$full")"
echo "publish_incremental_share_of_full: $(awk -v a="$again" -v f="$full" 'BEGIN {printf "%.3f", a / f}')"
fi

if want scan; then
echo "== start-up scan of 20,000 files / 2 GiB against md5sum one file after another" >&2
tree2g="$data/scan"
if [[ ! -f $tree2g/.complete ]]; then
  rm -rf "$tree2g" && mkdir -p "$tree2g"
  (cd "$tree2g" && head -c 2G /dev/urandom | split -b 107374 -a 5 -d - file-)
  spread "$tree2g" file- d 100 200
  touch "$tree2g/.complete"
fi
(cd "$tree2g" && find . -name 'file-*' -type f | sort | xargs cat >/dev/null)
start=$(date +%s.%N)
(cd "$tree2g" && find . -name 'file-*' -type f | sort | xargs md5sum >"$data/scan.md5")
md5sum_seconds=$(elapsed "$start")
{
  printf '[files_critical]\r\n'
  awk '{sub(/^\.\//, "", $2); gsub(/\//, "\\", $2); printf "%s|%s|1\r\n", $2, $1}' "$data/scan.md5"
  printf '[/files_critical]\r\n'
} >"$tree2g/files.lst"
race "$tool scan $tree2g/files.lst" "true"
"$tool" scan "$tree2g/files.lst" >"$data/scan.out" 2>/dev/null
bytes=$(du -sb --exclude=files.lst --exclude=.complete "$tree2g" | cut -f1)
echo "scan_seconds: $(awk -v t="$ours" 'BEGIN {printf "%.2f", t}')"
echo "scan_vs_md5sum_sequential: $(ratio "$md5sum_seconds" "$ours")"
echo "scan_lines_queued: $(awk '/queued/ {print $2}' "$data/scan.out")"
echo "scan_bytes_read_per_tree_byte: $(awk -v b="$bytes" '/bytes_read/ {printf "%.3f", $2 / b}' "$data/scan.out")"
fi

if want run; then
[[ -f $data/tree/files.lst.bz2 ]] || { echo "run: make the tree first: scripts/bench.sh publish" >&2; exit 2; }
echo "== whole update run of the 1 GiB client in 5,000 files: every core against one at a time, and against xargs -P bzip2 -dc" >&2
build/default/tools/publish/tolvane-publish serve "$data/tree" >"$data/serve.log" 2>&1 &
server=$!
for _ in $(seq 1 50); do grep -q serving "$data/serve.log" && break; sleep 0.1; done
url=$(grep -o 'http://[^ ]*' "$data/serve.log")
cores=$(nproc)
# A fresh game folder, then the run; the race times both.
run_sync() { echo "rm -rf $data/game && mkdir -p $data/game && printf '[main]\r\nUpdatesUrl=%s\r\n' $url >$data/game/_settings.ini && build/default/tools/sync/tolvane-sync --dir $data/game $*"; }
race "$(run_sync)" "$(run_sync --jobs 1)" 2
echo "update_run_seconds: $(awk -v t="$ours" 'BEGIN {printf "%.1f", t}')"
echo "update_run_vs_jobs_1: $(ratio "$peer" "$ours")"
for jobs in $(seq 1 "$cores"); do
  race "$(run_sync --jobs "$jobs")" true 1
  echo "update_run_jobs_${jobs}_seconds: $(awk -v t="$ours" 'BEGIN {printf "%.1f", t}')"
done
# Decompression alone of the same files, already local, one bzip2 process per file on every core.
race "$(run_sync)" \
  "(cd $data/tree && find . -name '*.bz2' ! -name files.lst.bz2 -print0 | xargs -0 -n 1 -P$cores bzip2 -dc >/dev/null)" 2
echo "update_run_vs_xargs_bzip2_dc: $(ratio "$peer" "$ours")"
rm -rf "$data/game" && mkdir -p "$data/game"
printf '[main]\r\nUpdatesUrl=%s\r\n' "$url" >"$data/game/_settings.ini"
/usr/bin/time -o "$data/rss" -f %M build/default/tools/sync/tolvane-sync --dir "$data/game" >/dev/null
echo "update_run_peak_rss_mib: $(awk '{printf "%.1f", $1 / 1024}' "$data/rss")"
cmp <(cd "$data/game" && find . -name 'part-*' -type f | sort | xargs md5sum) \
  <(cd "$client" && find . -name 'part-*' -type f | sort | xargs md5sum)

echo "== the same run with the manifest signed (minisign) and the key trusted" >&2
rm -rf "$data/keys" && mkdir -p "$data/keys"
minisign -G -W -p "$data/keys/k.pub" -s "$data/keys/k.key" >/dev/null
minisign -S -s "$data/keys/k.key" -m "$data/tree/files.lst.bz2" -t "rev:2" >/dev/null
key=$(tail -n 1 "$data/keys/k.pub")
rm -rf "$data/game" && mkdir -p "$data/game"
printf '[main]\r\nUpdatesUrl=%s\r\n' "$url" >"$data/game/_settings.ini"
start=$(date +%s.%N)
build/default/tools/sync/tolvane-sync --dir "$data/game" --public-key "$key" >/dev/null
signed=$(elapsed "$start")
echo "update_run_signed_seconds: $(awk -v t="$signed" 'BEGIN {printf "%.1f", t}')"
echo "update_run_signed_vs_unsigned: $(ratio "$ours" "$signed")"
# A run that finds the client up to date is the manifest, its signature and the critical scan: the
# signature's whole cost shows there.
race "build/default/tools/sync/tolvane-sync --dir $data/game --public-key $key" \
  "build/default/tools/sync/tolvane-sync --dir $data/game"
echo "up_to_date_run_signed_ms: $(awk -v t="$ours" 'BEGIN {printf "%.1f", t * 1000}')"
echo "up_to_date_run_unsigned_ms: $(awk -v t="$peer" 'BEGIN {printf "%.1f", t * 1000}')"
kill $server
rm -rf "$data/peer" "$data/game" "$data/keys" "$data/tree/files.lst.bz2.minisig"
fi


if want small-scan; then
echo "== full check of 200,000 small files against md5sum in one process and in two" >&2
small="$data/small-scan"
if [[ ! -f $small/.complete ]]; then
  rm -rf "$small" && mkdir -p "$small/game" "$small/www"
  (cd "$small/game" && head -c 409600000 /dev/urandom | split -b 2048 -a 6 -d - f-)
  spread "$small/game" f- d 200 1000
  (cd "$small/game" && find . -name 'f-*' -type f | sort | xargs md5sum) >"$small/md5"
  {
    printf '[settings]\r\nRev|1\r\nModHosts|0\r\n[/settings]\r\n[files_critical]\r\n'
    awk '{sub(/^\.\//, "", $2); gsub(/\//, "\\", $2); printf "%s|%s|1\r\n", $2, $1}' "$small/md5"
    printf '[/files_critical]\r\n'
  } | bzip2 >"$small/www/files.lst.bz2"
  touch "$small/.complete"
fi
serve_nginx "$small/www"
printf '[main]\r\nUpdatesUrl=%s\r\nAtRevision=1\r\n' "$nginx_url" >"$small/game/_settings.ini"
(cd "$small/game" && find . -name 'f-*' -type f -print0 | xargs -0 cat >/dev/null)
md5sum_one="cd $small/game && find . -name 'f-*' -type f -print0 | xargs -0 md5sum >/dev/null"
md5sum_two="cd $small/game && find . -name 'f-*' -type f -print0 | xargs -0 -P2 -n 100000 md5sum >/dev/null"
check="build/default/tools/sync/tolvane-sync --dir $small/game --full-check"
race "$check" "$md5sum_two" 3
echo "small_full_check_seconds: $(awk -v t="$ours" 'BEGIN {printf "%.2f", t}')"
echo "small_full_check_vs_md5sum_two_processes: $(ratio "$peer" "$ours")"
race "$check" "$md5sum_one" 3
echo "small_full_check_vs_md5sum_one_process: $(ratio "$peer" "$ours")"
echo "small_full_check_output_lines: $($check | wc -l)"
stop_nginx
fi

if want small-run; then
echo "== install of 2,000 mixed files (most 40-100 KB, a third incompressible, forty of 8 MB) from nginx: every core against one at a time, and against xargs -P bzip2 -dc" >&2
mixed="$data/small-run"
if [[ ! -f $mixed/.complete ]]; then
  rm -rf "$mixed" && mkdir -p "$mixed/client"
  # Text-like files compress about 2:1 (hexadecimal digits of random bytes), the rest not at all.
  python3 - "$mixed/client" <<'PY'
import os, sys
root = sys.argv[1]
def text(size):
    return os.urandom(size // 2 + 1).hex().encode()[:size]
for i in range(1960):
    folder = os.path.join(root, "d%d" % (i % 20))
    os.makedirs(folder, exist_ok=True)
    size = 40000 + (i * 7919) % 60000
    with open(os.path.join(folder, "s-%d.dat" % i), "wb") as out:
        out.write(os.urandom(size) if i % 3 == 0 else text(size))
for i in range(40):
    with open(os.path.join(root, "l-%d.pak" % i), "wb") as out:
        out.write(os.urandom(4 << 20) + text(4 << 20))
PY
  build/default/tools/publish/tolvane-publish build --client "$mixed/client" --out "$mixed/tree" --rev 1 >/dev/null
  touch "$mixed/.complete"
fi
serve_nginx "$mixed/tree"
cores=$(nproc)
mixed_run() { echo "rm -rf $mixed/game && mkdir -p $mixed/game && printf '[main]\r\nUpdatesUrl=%s\r\n' $nginx_url >$mixed/game/_settings.ini && build/default/tools/sync/tolvane-sync --dir $mixed/game $*"; }
race "$(mixed_run)" "$(mixed_run --jobs 1)" 3
echo "mixed_install_seconds: $(awk -v t="$ours" 'BEGIN {printf "%.2f", t}')"
echo "mixed_install_vs_jobs_1: $(ratio "$peer" "$ours")"
race "$(mixed_run)" \
  "(cd $mixed/tree && find . -name '*.bz2' ! -name files.lst.bz2 -print0 | xargs -0 -n 1 -P$cores bzip2 -dc >/dev/null)" 3
echo "mixed_install_vs_xargs_bzip2_dc: $(ratio "$peer" "$ours")"
cmp <(cd "$mixed/game" && find . -type f ! -name _settings.ini ! -name tolvane.lock | sort | xargs md5sum) \
  <(cd "$mixed/client" && find . -type f | sort | xargs md5sum)
stop_nginx
fi
