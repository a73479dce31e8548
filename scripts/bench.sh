#!/usr/bin/env bash
# Builds the benchmarks and prints one line per figure ("name: value"). Inputs are generated once
# under build/bench-data and reused. Ratios above 1 mean Tolvane is faster than its peer.
#   scripts/bench.sh [SECTION...]   sections: md5 file-md5 extract decode roundtrip fetch publish
#                                   scan run small-scan small-run delta (default: all; "run" needs
#                                   the tree "publish" makes)
set -euo pipefail
sections=" ${*:-md5 file-md5 extract decode roundtrip fetch publish scan run small-scan small-run delta} "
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
# (its process id) and `nginx_url`. Given a LOG file too, nginx appends a line per request to it
# that starts with the bytes it sent for the request, headers included.
serve_nginx() {
  local root=$1 log=${2:-} work="$data/nginx" port logging="access_log off;"
  if [[ -n $log ]]; then
    logging="log_format sent '\$bytes_sent \$status \$request_method \$uri \"\$http_range\"';"
    logging+=" access_log $log sent;"
  fi
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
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

if want delta; then
echo "== updates of large files by their changed parts from nginx, against whole .bz2 downloads, zsync and xdelta3" >&2
delta="$data/delta"
publish=build/default/tools/publish/tolvane-publish
if [[ ! -f $delta/.complete ]]; then
  rm -rf "$delta" && mkdir -p "$delta/in"
  echo "   generating the revisions" >&2
  python3 - "$delta/in" <<'PY'
import os, random, sys

root = sys.argv[1]
MIB = 1 << 20


def words(r, count):
    return [bytes(r.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(r.randint(3, 10)))
            for _ in range(count)]


class Mixed:
    """Blocks of 16-64 KiB, a third random bytes, the rest text that bzip2 takes about 2.4:1."""

    def __init__(self, seed):
        self.r = random.Random(seed)
        self.vocab = words(self.r, 20000)

    def text(self, size):
        out = bytearray()
        while len(out) < size:
            out += b" ".join(self.r.choices(self.vocab, k=12)) + b" "
            out += self.r.randbytes(6).hex().encode() + b"\n"
        return bytes(out[:size])

    def bytes(self, size):
        out = bytearray()
        while len(out) < size:
            block = self.r.randint(16 << 10, 64 << 10)
            out += self.r.randbytes(block) if self.r.random() < 1 / 3 else self.text(block)
        return bytes(out[:size])


class Native:
    """Like machine code (bzip2 about 2:1): frequent short opcodes with addresses, padding, tables."""

    def __init__(self, seed):
        self.r = random.Random(seed)
        self.ops = [self.r.randbytes(self.r.randint(1, 6)) for _ in range(600)]
        self.weights = [1 / (i + 1) for i in range(len(self.ops))]

    def bytes(self, size):
        out = bytearray()
        while len(out) < size:
            kind = self.r.random()
            if kind < 0.75:
                for op in self.r.choices(self.ops, self.weights, k=256):
                    out += op
                    if self.r.random() < 0.2:
                        out += self.r.randbytes(2) + b"\x40\x00"
            elif kind < 0.9:
                out += bytes(self.r.randint(16, 512))
            else:
                out += self.r.randbytes(self.r.randint(256, 2048))
        return bytes(out[:size])


class Script:
    """Lines of a bundled JavaScript program."""

    def __init__(self, seed):
        self.r = random.Random(seed)
        self.names = [w.decode() for w in words(self.r, 3000)]

    def line(self):
        n = lambda: self.r.choice(self.names)
        number = lambda top: self.r.randint(0, top)
        forms = (
            lambda: "function %s(%s,%s){return %s.%s(%s)+%d;}"
            % (n(), n(), n(), n(), n(), n(), number(9999)),
            lambda: 'var %s=%s.%s||{};%s.%s="%s";' % (n(), n(), n(), n(), n(), n()),
            lambda: "if(%s.%s>%d){%s(%s,%s);}else{%s=null;}"
            % (n(), n(), number(999), n(), n(), n(), n()),
            lambda: "%s.prototype.%s=function(){this.%s=[%s];};"
            % (n(), n(), n(), ",".join(str(number(255)) for _ in range(number(7) + 1))),
        )
        return (self.r.choice(forms)() + "\n").encode()

    def bytes(self, size):
        out = bytearray()
        while len(out) < size:
            out += self.line()
        return bytes(out[:size])


def write(path, content):
    path = os.path.join(root, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(content)


def link(source, path):
    path = os.path.join(root, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    os.link(os.path.join(root, source), path)


new = bytearray()  # every new byte that revision 2 brings to the large files


def fresh(source, size):
    content = source.bytes(size)
    new.extend(content)
    return content


# The pack: revision 2 overwrites four places, inserts at two, deletes at two, moves 1 MiB and
# appends: 4 x 40,000 + 2 x 64,000 + 109,000 = 397,000 new bytes.
pack1 = Mixed(1).bytes(96 * MIB)
edits = Mixed(11)
pack2 = bytearray(pack1)
for at in (0.05, 0.30, 0.55, 0.80):
    place = int(len(pack2) * at)
    pack2[place:place + 40000] = fresh(edits, 40000)
for at in (0.15, 0.65):
    place = int(len(pack2) * at)
    pack2[place:place] = fresh(edits, 64000)
for at, size in ((0.40, 50000), (0.90, 120000)):
    place = int(len(pack2) * at)
    del pack2[place:place + size]
place = int(len(pack2) * 0.20)
moved = pack2[place:place + MIB]
del pack2[place:place + MIB]
place = int(len(pack2) * 0.70)
pack2[place:place] = moved
pack2 += fresh(edits, 109000)

# Revision 3: three more overwrites of 30,000 bytes and an insertion of 20,000.
more = Mixed(12)
pack3 = bytearray(pack2)
for at in (0.10, 0.45, 0.75):
    place = int(len(pack3) * at)
    pack3[place:place + 30000] = more.bytes(30000)
place = int(len(pack3) * 0.60)
pack3[place:place] = more.bytes(20000)

damaged = bytearray(pack2)
damaged[len(damaged) // 2:len(damaged) // 2 + MIB] = bytes(MIB)

write("pack-1/pack.pak", pack1)
write("pack-2/pack.pak", pack2)
write("pack-3/pack.pak", pack3)
write("pack-damaged.pak", damaged)
write("pack-new/pack.pak", Mixed(2).bytes(len(pack2)))

# A whole client: the pack, a rebuilt native library (30 places of 1-4 KB changed, 8 KB inserted),
# a script bundle (20 lines changed or added) and five small files replaced whole.
native = Native(3)
engine1 = native.bytes(16 * MIB)
engine2 = bytearray(engine1)
r = random.Random(13)
for place in sorted(r.sample(range(0, len(engine1) - 4096, 4096), 30)):
    size = r.randint(1024, 4096)
    engine2[place:place + size] = fresh(native, size)
place = r.randrange(len(engine2))
engine2[place:place] = fresh(native, 8192)

script = Script(4)
bundle1 = script.bytes(9 * MIB)
bundle2 = bytearray(bundle1)
for place in sorted(r.sample(range(len(bundle1) - 4096), 20), reverse=True):
    place = bundle2.index(b"\n", place) + 1
    content = b"".join(script.line() for _ in range(r.randint(1, 4)))
    # Half the edits change a line, the others add lines.
    end = bundle2.index(b"\n", place) + 1 if r.random() < 0.5 else place
    bundle2[place:end] = content
    new.extend(content)

for revision, engine, bundle in ((1, engine1, bundle1), (2, engine2, bundle2)):
    link("pack-%d/pack.pak" % revision, "rev-%d/pack.pak" % revision)
    write("rev-%d/system/engine.dll" % revision, engine)
    write("rev-%d/ui/bundle.js" % revision, bundle)
    small = Mixed(20 + revision)
    for i in range(5):
        write("rev-%d/data/s%d.dat" % (revision, i), small.bytes(20000 + i * 10000))
write("new-2.bin", new)
PY
  # Each tree gets its revisions one build after another, as an operator's does; a copy taken
  # between two builds goes on to a revision of its own.
  echo "   publishing the pack, revisions 1 and 2" >&2
  $publish build --client "$delta/in/pack-1" --out "$delta/pack" --rev 1 >/dev/null
  cp -a "$delta/pack" "$delta/all-new"
  $publish build --client "$delta/in/pack-2" --out "$delta/pack" --rev 2 >/dev/null
  cp -a "$delta/pack" "$delta/pack-3"
  echo "   publishing the pack's revision 3" >&2
  $publish build --client "$delta/in/pack-3" --out "$delta/pack-3" --rev 3 >/dev/null
  echo "   publishing a revision 2 of the pack that is all new" >&2
  $publish build --client "$delta/in/pack-new" --out "$delta/all-new" --rev 2 >/dev/null
  echo "   publishing the whole client, revisions 1 and 2" >&2
  $publish build --client "$delta/in/rev-1" --out "$delta/client" --rev 1 >/dev/null
  chunks_before=$(du -sb "$delta/client/chunks" | cut -f1)
  $publish build --client "$delta/in/rev-2" --out "$delta/client" --rev 2 >/dev/null
  echo $(($(du -sb "$delta/client/chunks" | cut -f1) - chunks_before)) >"$delta/chunks-added"
  touch "$delta/.complete"
fi

# One nginx serves the trees and, for zsync, the uncompressed files under in/.
access="$delta/access.log" game="$delta/game"
rm -rf "$delta/state" "$delta/zsync" "$access" && mkdir -p "$delta/zsync"
serve_nginx "$delta" "$access"
sync="env XDG_STATE_HOME=$delta/state build/default/tools/sync/tolvane-sync"
log="$delta/state/tolvane/updates.log"

# A fresh player's folder at revision REV of the tree TREE, holding the old files given as
# SOURCE:PATH (SOURCE under in/).
player() {
  local tree=$1 rev=$2 pair
  shift 2
  rm -rf "$game" && mkdir -p "$game"
  for pair; do
    mkdir -p "$(dirname "$game/${pair#*:}")"
    cp "$delta/in/${pair%%:*}" "$game/${pair#*:}"
  done
  printf '[main]\r\nUpdatesUrl=%s\r\nAtRevision=%s\r\n' "$nginx_url$tree/" "$rev" >"$game/_settings.ini"
}
# The bytes nginx sent since its log had LINES lines. A request is logged as its last byte leaves,
# so a moment's wait lets the last one in.
sent_since() { sleep 0.2; tail -n +$(($1 + 1)) "$access" | awk '{sum += $1} END {print sum + 0}'; }
# One run of tolvane-sync with OPTIONS on the player's folder: sets `sent` (the bytes nginx sent
# for it) and `rss_kib` (its peak), and repeats what the log says of each large file.
measured_sync() {
  local lines logged=0
  lines=$(wc -l <"$access")
  [[ ! -f $log ]] || logged=$(wc -l <"$log")
  /usr/bin/time -o "$delta/rss" -f %M $sync --dir "$game" "$@" >/dev/null
  sent=$(sent_since "$lines")
  rss_kib=$(cat "$delta/rss")
  tail -n +$((logged + 1)) "$log" | grep -E '^ *(по частям|целиком):' | sed 's/^ */   log: /' >&2 || true
}
# Everything of the player's folder but its settings, against a client folder (under in/).
same_files() {
  cmp <(cd "$game" && find . -type f ! -name _settings.ini ! -name tolvane.lock | sort | xargs md5sum) \
    <(cd "$delta/in/$1" && find . -type f | sort | xargs md5sum)
}
# zsync of the uncompressed file PATH (under in/) from the local copy SEED (under in/), which it
# only reads: adds the bytes nginx sent, the .zsync included, to `zsync_sent`.
zsync_fetch() {
  local path=$1 seed=$2 name lines
  name=$(basename "$path")
  zsyncmake -u "${nginx_url}in/$path" -o "$delta/zsync/$name.zsync" "$delta/in/$path"
  rm -rf "$delta/zsync/work" && mkdir -p "$delta/zsync/work"
  lines=$(wc -l <"$access")
  (cd "$delta/zsync/work" && zsync -q -i "$delta/in/$seed" -o out "${nginx_url}zsync/$name.zsync") \
    >/dev/null 2>&1
  cmp "$delta/zsync/work/out" "$delta/in/$path"
  zsync_sent=$((zsync_sent + $(sent_since "$lines")))
}
share() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

echo "   the pack: ten edits bringing 397 KB into 96 MiB" >&2
player pack 1 pack-1/pack.pak:pack.pak
measured_sync
cmp "$game/pack.pak" "$delta/in/pack-2/pack.pak"
pack_bytes=$sent pack_rss=$rss_kib
player pack 1 pack-1/pack.pak:pack.pak
measured_sync --no-delta
cmp "$game/pack.pak" "$delta/in/pack-2/pack.pak"
pack_whole=$sent whole_rss=$rss_kib
echo "   the pack by zsync and xdelta3" >&2
zsync_sent=0
zsync_fetch pack-2/pack.pak pack-1/pack.pak
pack_zsync=$zsync_sent
# The source window holds the whole old file: with xdelta3's default of 64 MiB, matches beyond it
# are lost and the patch is no floor.
xdelta3 -9 -B $((128 << 20)) -e -f -s "$delta/in/pack-1/pack.pak" "$delta/in/pack-2/pack.pak" \
  "$delta/pack.xd3"
xdelta3 -d -B $((128 << 20)) -f -s "$delta/in/pack-1/pack.pak" "$delta/pack.xd3" "$delta/pack.out"
cmp "$delta/pack.out" "$delta/in/pack-2/pack.pak"
rm -f "$delta/pack.out"
echo "delta_pack_bytes: $pack_bytes"
echo "delta_pack_whole_bytes: $pack_whole"
echo "delta_pack_zsync_bytes: $pack_zsync"
echo "delta_pack_xdelta3_bytes: $(stat -c %s "$delta/pack.xd3")"
echo "delta_pack_vs_zsync: $(ratio "$pack_zsync" "$pack_bytes")"
echo "delta_pack_share_of_whole: $(share "$pack_bytes" "$pack_whole")"

echo "   a whole revision: the pack, a native library, a script bundle, five small files" >&2
old_files=()
while IFS= read -r path; do old_files+=("rev-1/$path:$path"); done \
  < <(cd "$delta/in/rev-1" && find . -type f -printf '%P\n' | sort)
player client 1 "${old_files[@]}"
measured_sync
same_files rev-2
revision_bytes=$sent
large=(pack.pak system/engine.dll ui/bundle.js)
zsync_sent=0
for path in "${large[@]}"; do zsync_fetch "rev-2/$path" "rev-1/$path"; done
# Small files zsync fetches whole at best: their .bz2, from the same server.
for path in $(cd "$delta/in/rev-2" && find data -type f | sort); do
  lines=$(wc -l <"$access")
  curl -sf -o /dev/null "${nginx_url}client/$path.bz2"
  zsync_sent=$((zsync_sent + $(sent_since "$lines")))
done
echo "delta_revision_bytes: $revision_bytes"
echo "delta_revision_zsync_bytes: $zsync_sent"
echo "delta_revision_vs_zsync: $(ratio "$zsync_sent" "$revision_bytes")"

echo "   the large files' .bz2 against bzip2 -9" >&2
published=0 large_size=0
for path in "${large[@]}"; do
  published=$((published + $(stat -c %s "$delta/client/$path.bz2")))
  large_size=$((large_size + $(stat -c %s "$delta/in/rev-2/$path")))
done
reference=$(printf '%s\n' "${large[@]}" |
  xargs -P "${#large[@]}" -I{} sh -c "bzip2 -9 -c '$delta/in/rev-2/{}' | wc -c" |
  awk '{sum += $1} END {print sum}')
echo "delta_bz2_size_vs_bzip2_9: $(share "$published" "$reference")"
# The bound takes the revision's new content compressed as bzip2 -9 of every new byte its edits
# of the large files brought, concatenated (the generator writes them to new-2.bin).
new_compressed=$(bzip2 -9 -c "$delta/in/new-2.bin" | wc -c)
echo "delta_chunks_added_bytes: $(cat "$delta/chunks-added")"
echo "delta_chunks_bound_bytes: $((2 * new_compressed + large_size / 100))"

echo "   a player two revisions behind, and a damaged copy" >&2
player pack-3 1 pack-1/pack.pak:pack.pak
measured_sync
cmp "$game/pack.pak" "$delta/in/pack-3/pack.pak"
echo "delta_two_behind_bytes: $sent"
player pack-3 1 pack-1/pack.pak:pack.pak
measured_sync --no-delta
cmp "$game/pack.pak" "$delta/in/pack-3/pack.pak"
echo "delta_two_behind_whole_bytes: $sent"
player pack-3 2 pack-damaged.pak:pack.pak
measured_sync
cmp "$game/pack.pak" "$delta/in/pack-3/pack.pak"
echo "delta_damaged_bytes: $sent"
player pack-3 2 pack-damaged.pak:pack.pak
measured_sync --no-delta
cmp "$game/pack.pak" "$delta/in/pack-3/pack.pak"
echo "delta_damaged_whole_bytes: $sent"

echo "   time on loopback: the pack, and a pack whose every byte changed (fresh folders included)" >&2
pack_run() { echo "player $1 1 pack-1/pack.pak:pack.pak && $sync --dir $game ${2:-}"; }
race "$(pack_run pack)" "$(pack_run pack --no-delta)" 3
echo "delta_little_changed_seconds: $ours"
echo "delta_little_changed_whole_seconds: $peer"
echo "delta_little_changed_vs_whole: $(ratio "$peer" "$ours")"
player all-new 1 pack-1/pack.pak:pack.pak
measured_sync
cmp "$game/pack.pak" "$delta/in/pack-new/pack.pak"
race "$(pack_run all-new)" "$(pack_run all-new --no-delta)" 3
echo "delta_all_changed_seconds: $ours"
echo "delta_all_changed_whole_seconds: $peer"
echo "delta_all_changed_vs_whole: $(ratio "$peer" "$ours")"
echo "delta_peak_rss_mib: $(awk -v k="$pack_rss" 'BEGIN {printf "%.1f", k / 1024}')"
echo "delta_whole_peak_rss_mib: $(awk -v k="$whole_rss" 'BEGIN {printf "%.1f", k / 1024}')"
stop_nginx
rm -rf "$game" "$delta/zsync" "$delta/pack.xd3"
fi
