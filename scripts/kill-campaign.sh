#!/usr/bin/env bash
# Kills tolvane-sync with SIGKILL at random moments of its update runs (downloads, extractions
# worked ahead on 1, 2 or 4 jobs, large files by their changed parts, backups, commits, the hosts
# file, the revision store), checks after every kill that no file is damaged, and ends with a
# normal run that must bring the folder in line and leave no work file (.bz2, .tolvane-new,
# .tolvane-resume) behind. Prints "kills: N, corrupted files: M, work files left: W".
#   KILLS  how many runs to kill (default 40); the count printed is of kills that hit a live run
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${KILLS:-40}
work=$(mktemp -d)
server=""
cleanup() { if [[ -n $server ]]; then kill "$server" 2>/dev/null || true; fi; rm -rf "$work"; }
trap cleanup EXIT

cmake --preset default >/dev/null
cmake --build --preset default --target tolvane-publish tolvane-sync >/dev/null
publish=build/default/tools/publish/tolvane-publish
sync=build/default/tools/sync/tolvane-sync

# Two revisions of a client: every file has an old and a new content; both are valid states.
mkdir -p "$work/old" "$work/new"
for i in $(seq 1 30); do
  size=$(( (RANDOM % 40 + 1) * 30000 ))
  for rev in old new; do
    mkdir -p "$work/$rev/data/sub$((i % 4))"
    (set +o pipefail; head -c "$size" /dev/urandom | base64 | head -c "$size") >"$work/$rev/data/sub$((i % 4))/file$i.dat"
  done
done
# Large files whose new version differs from the old one in a few places: they come by their
# changed parts (a copy of the old revision by its patch), so kills land in range downloads and in
# files made from parts too. The old revision is published first, so that its chunks are in the
# tree and its content is there to patch.
for i in $(seq 1 4); do
  mkdir -p "$work/old/packs" "$work/new/packs"
  (set +o pipefail; head -c 3000000 /dev/urandom | base64 | head -c 3000000) >"$work/old/packs/pack$i.dat"
  cp "$work/old/packs/pack$i.dat" "$work/new/packs/pack$i.dat"
  head -c 40000 /dev/urandom | dd of="$work/new/packs/pack$i.dat" bs=1 seek=$((i * 500000)) \
    conv=notrunc status=none
done
"$publish" build --client "$work/old" --out "$work/tree" --rev 1 >/dev/null
"$publish" build --client "$work/new" --out "$work/tree" --rev 2 --critical 'data/sub0/*' \
  --host 10.0.0.1=login.example --host 10.0.0.2=game.example >/dev/null
"$publish" serve "$work/tree" >"$work/serve.log" 2>&1 &
server=$!
for _ in $(seq 1 100); do grep -q serving "$work/serve.log" && break; sleep 0.05; done
url=$(grep -o 'http://[^ ]*' "$work/serve.log")

mkdir -p "$work/hosts"
cp -r "$work/old/." "$work/game/"
printf '[main]\r\nUpdatesUrl=%s\r\nCreateBackup=1\r\nAtRevision=1\r\n' "$url" >"$work/game/_settings.ini"

# A file is sound when it holds one of its two versions; the settings and hosts file when whole.
check() {
  local bad=0
  while IFS= read -r file; do
    if [[ -e $work/game/$file ]] && ! cmp -s "$work/game/$file" "$work/new/$file" &&
      ! cmp -s "$work/game/$file" "$work/old/$file"; then
      bad=$((bad + 1))
    fi
  done < <(cd "$work/new" && find . -type f)
  grep -q '^UpdatesUrl=' "$work/game/_settings.ini" || bad=$((bad + 1))
  if [[ -e $work/hosts/hosts ]]; then
    local opened closed
    opened=$(grep -c 'Added by Tolvane Updater' "$work/hosts/hosts" || true)
    closed=$(grep -c '^#-----------------.$' "$work/hosts/hosts" || true)
    ((opened == closed)) || bad=$((bad + 1))
  fi
  echo "$bad"
}

corrupted=0
landed=0
: >"$work/hosts/hosts"
for kill in $(seq 1 "$kills"); do
  # Start over from the old revision now and then, so that every step gets killed in.
  if ((kill % 2 == 0)); then
    cp -r "$work/old/." "$work/game/"
    sed -i 's/^AtRevision=.*/AtRevision=1\r/' "$work/game/_settings.ini"
    : >"$work/hosts/hosts"
  fi
  "$sync" --dir "$work/game" --hosts-dir "$work/hosts" --jobs $((1 << (kill % 3))) >/dev/null 2>&1 &
  pid=$!
  sleep "0.$(printf '%03d' $((RANDOM % 900)))"
  if kill -9 "$pid" 2>/dev/null; then landed=$((landed + 1)); fi
  wait "$pid" 2>/dev/null || true
  corrupted=$((corrupted + $(check)))
done
"$sync" --dir "$work/game" --hosts-dir "$work/hosts" --full-check >/dev/null
while IFS= read -r file; do
  cmp -s "$work/game/$file" "$work/new/$file" || corrupted=$((corrupted + 1))
done < <(cd "$work/new" && find . -type f)
left=$(find "$work/game" \( -name '*.bz2' -o -name '*.tolvane-new' -o -name '*.tolvane-resume' \) | wc -l)
echo "kills: $landed, corrupted files: $corrupted, work files left: $left"
((corrupted == 0 && left == 0))
