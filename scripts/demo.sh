#!/usr/bin/env bash
# The whole product on one machine: builds the tools, makes a demo game client (~200 MB, sub-folders,
# Cyrillic names), publishes it, serves it on 127.0.0.1, brings a player's half-filled game folder
# up to date (in the launcher window when there is a display), then publishes a new revision and
# updates again. Everything it starts, it stops.
#   DEMO_DIR  where the demo's folders go (default: build/demo)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
demo="${DEMO_DIR:-$root/build/demo}"

echo "== packages"
scripts/deps.sh

echo "== build"
cmake --preset default >/dev/null
cmake --build --preset default --target tolvane-publish tolvane-sync tolvane-updater >/dev/null
publish="$root/build/default/tools/publish/tolvane-publish"
sync="$root/build/default/tools/sync/tolvane-sync"
updater="$root/build/default/src/gui/tolvane-updater"

started=()
stop_all() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT

# Bytes that compress about as well as game data: part noise, part text.
make_file() { # path size
  mkdir -p "$(dirname "$1")"
  (set +o pipefail; head -c $(($2 / 2)) /dev/urandom | base64 -w 100 | head -c "$2" >"$1")
}

echo "== demo game client in $demo/client"
rm -rf "$demo" && mkdir -p "$demo/client"
cd "$demo/client"
make_file system/l2.exe 3000000
make_file system_vastel/l2.exe 3000000
for i in $(seq -w 1 120); do make_file "system/data/part-$i.dat" $((RANDOM * 4 + 2000)); done
for i in $(seq -w 1 80); do make_file "maps/region-$i.map" $((RANDOM * 16 + 10000)); done
for i in $(seq -w 1 40); do make_file "Сохранения/карта-$i.dat" $((RANDOM + 500)); done
for i in $(seq -w 1 30); do make_file "Музыка/мелодия $i.ogg" $((RANDOM * 8 + 4000)); done
make_file textures/большой-архив.pak 120000000
make_file textures/world.pak 70000000
echo "demo patch script" >patch.bat
echo "Добро пожаловать" >"Прочти меня.txt"
files=$(find . -type f | wc -l)
size=$(du -sm . | cut -f1)
echo "client: $files files, $size MB"

echo "== publish revision 1 (critical: the two game clients)"
"$publish" build --client "$demo/client" --out "$demo/tree" --rev 1 \
  --critical 'system/*.exe' --critical 'system_vastel/*.exe'

echo "== serve the tree on 127.0.0.1"
"$publish" serve "$demo/tree" >"$demo/serve.log" 2>&1 &
started+=($!)
for _ in $(seq 1 100); do grep -q serving "$demo/serve.log" && break; sleep 0.05; done
url=$(grep -o 'http://[^ ]*' "$demo/serve.log")
echo "server: $url"

echo "== a player's game folder with part of the files, one of them damaged"
mkdir -p "$demo/game"
cd "$demo/client"
find . -type f | sort | awk 'NR % 2 == 0' | while IFS= read -r file; do
  mkdir -p "$demo/game/$(dirname "$file")" && cp "$file" "$demo/game/$file"
done
echo "damaged" >"$demo/game/system/l2.exe"
printf '<!doctype html><html><head><meta charset="utf-8"></head><body style="background:#141a26;color:#ddd"><h2>Новости</h2><p>Ревизия 1 опубликована.</p></body></html>' \
  >"$demo/tree/news.html"
printf '[main]\r\nNewsUrl=%snews.html\r\nUpdatesUrl=%s\r\nAtRevision=0\r\nInstalled=1\r\n' \
  "$url" "$url" >"$demo/game/_settings.ini"
printf '1.0.0\r\n' >"$demo/game/version.txt"
echo "game folder: $(find "$demo/game" -type f | wc -l) files"

# With a display, the launcher window does the first run (the player watches it and it is closed
# once the revision is stored); without one, tolvane-sync does it in the terminal.
update() {
  if [[ -n ${DISPLAY:-} ]]; then
    mkdir -p "$demo/version/test"
    printf '1.0.0\r\n' >"$demo/version/test/version.txt"
    "$publish" serve "$demo/version" --port 18531 >"$demo/version.log" 2>&1 &
    started+=($!)
    (cd "$demo/game" && exec "$updater") >"$demo/updater.log" 2>&1 &
    local launcher=$!
    started+=($launcher)
    for _ in $(seq 1 1200); do grep -q "AtRevision=$1" "$demo/game/_settings.ini" && break; sleep 0.1; done
    sleep 3
    kill "$launcher" 2>/dev/null || true
    echo "the launcher window brought the folder to revision $1"
  else
    "$sync" --dir "$demo/game"
  fi
}

echo "== update run 1"
update 1

echo "== publish revision 2: three files changed, one added, a large archive patched in two places"
make_file "$demo/client/system/data/part-007.dat" 50000
make_file "$demo/client/Сохранения/карта-03.dat" 7000
make_file "$demo/client/maps/region-10.map" 90000
make_file "$demo/client/maps/новая-область.map" 120000
# A patch day's large file: a few new tables in place. The player's copy comes by its changed
# parts (the log block says "по частям" and what that saved).
for at in 30000000 90000000; do
  make_file "$demo/patch" 20000
  dd if="$demo/patch" of="$demo/client/textures/большой-архив.pak" bs=1 seek="$at" conv=notrunc \
    status=none
done
rm "$demo/patch"
"$publish" build --client "$demo/client" --out "$demo/tree" --rev 2 \
  --critical 'system/*.exe' --critical 'system_vastel/*.exe'

echo "== update run 2 (tolvane-sync)"
"$sync" --dir "$demo/game"

echo "== result"
differ=0
while IFS= read -r file; do
  cmp -s "$demo/client/$file" "$demo/game/$file" || differ=$((differ + 1))
done < <(cd "$demo/client" && find . -type f)
echo "files that differ from the published client: $differ"
grep AtRevision "$demo/game/_settings.ini" | tr -d '\r'
if ((differ != 0)); then exit 1; fi
echo "the player's game folder equals revision 2 of the published client"
