#!/usr/bin/env bash
# Peak memory of one tolvane-sync run over a manifest of two sections of 499,000 lines each
# (226 MiB, under both caps) whose every file the server does not have, served from loopback by
# tolvane-publish serve. Prints one line per figure ("name: value"); the manifest is made once under
# build/bench-data/failing and reused.
#   scripts/failing-manifest-memory.sh [TOLVANE_SYNC [CPUS]]   (default: this build's, cpus 0-1)
set -euo pipefail
cd "$(dirname "$0")/.."
server=""
trap '[[ -n $server ]] && kill "$server" 2>/dev/null || true' EXIT

echo "== building tolvane-publish and tolvane-sync" >&2
cmake --preset default >/dev/null
cmake --build --preset default --target tolvane-publish tolvane-sync >/dev/null
sync=$(realpath "${1:-build/default/tools/sync/tolvane-sync}")
cpus=${2:-0-1}
data="$(pwd)/build/bench-data/failing"
mkdir -p "$data/www"

echo "== the manifest (made once)" >&2
if [[ ! -f $data/www/files.lst.bz2 ]]; then
  python3 - "$data/files.lst" <<'PY'
import hashlib, sys
kinds = ["textures", "staticmeshes", "sounds", "maps", "animations", "systemtextures", "interface"]
with open(sys.argv[1], "w", newline="") as out:
    out.write("[settings]\r\nRev|3\r\nModHosts|0\r\n[/settings]\r\n")
    for section in ("files_critical", "files_normal"):
        out.write("[%s]\r\n" % section)
        for i in range(499000):
            kind = kinds[i % 7]
            path = ("data\\%s\\%s\\region_%03d\\%s_package_collection_of_assets_for_the_game_client"
                    "\\%s_high_detail_variant_number_%07d_with_a_long_descriptive_name_%s_revision_2"
                    ".utx") % (section, kind, i // 1000, kind, kind, i, kind)
            digest = hashlib.md5(path.encode()).hexdigest()
            out.write("%s|%s|%d\r\n" % (path, digest, 1000 + i % 50000))
        out.write("[/%s]\r\n" % section)
PY
  bzip2 -9 -c "$data/files.lst" >"$data/www/files.lst.bz2.part"
  mv "$data/www/files.lst.bz2.part" "$data/www/files.lst.bz2"
fi
manifest_bytes=$(bzip2 -dc "$data/www/files.lst.bz2" | wc -c)

echo "== serving it on 127.0.0.1" >&2
build/default/tools/publish/tolvane-publish serve "$data/www" >"$data/serve.log" 2>&1 &
server=$!
for _ in $(seq 1 50); do grep -q serving "$data/serve.log" && break; sleep 0.1; done
url=$(grep -o 'http://[^ ]*' "$data/serve.log")

echo "== one run of $sync on cpus $cpus" >&2
rm -rf "$data/game" && mkdir -p "$data/game"
printf '[main]\r\nUpdatesUrl=%s\r\n' "$url" >"$data/game/_settings.ini"
status=0
XDG_STATE_HOME="$data/state" taskset -c "$cpus" timeout 600 /usr/bin/time -f '%M %e' -o "$data/time" \
  "$sync" --dir "$data/game" >"$data/sync.out" 2>"$data/sync.err" || status=$?
read -r rss_kib seconds < <(tail -n 1 "$data/time")
echo "failing_manifest_mib: $(awk -v b="$manifest_bytes" 'BEGIN {printf "%.1f", b / 1048576}')"
echo "failing_run_exit_status: $status"
echo "failing_run_seconds: $seconds"
echo "failing_run_peak_rss_mib: $(awk -v k="$rss_kib" 'BEGIN {printf "%.1f", k / 1024}')"
echo "failing_run_bound_mib: $(awk -v b="$manifest_bytes" 'BEGIN {printf "%.1f", b / 1048576 + 64}')"
