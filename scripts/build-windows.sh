#!/usr/bin/env bash
# From a fresh Debian 12 machine to the Windows launcher, in one command: installs the packages,
# builds libbz2 and wxWidgets 3.2 for MSW from Debian's sources (cached, see windows-deps.sh),
# cross-compiles, and packs two zips in build/windows-dist: TolvaneUpdater.zip, what a player's game
# folder holds (the launcher, the helpers it starts, sample settings and the players' guide), and
# TolvaneUpdater-operators.zip (tolvane-publish.exe and the operators' guide).
#   build-windows.sh [--no-deps] [--check] [--sign-windows CERT [--sign-password-file FILE]
#                    [--sign-key KEY] [--sign-timestamp URL]]
#     --no-deps  skips the package and Windows-dependency steps (a machine that has them)
#     --check  then starts the packed launcher under wine on a virtual display against loopback
#              servers, waits for its update run and saves build/windows-check.png, sees its
#              title, icon and whole button frames and its full patch bar
#              (build/windows-check-full-patch.png), sees that it asked for the IE11 mode of the
#              news panel's engine, lets a second launcher replace itself with a published copy
#              through Update.bat, and starts a third on a screen at 200 %
#              (build/windows-check-200.png); a launcher started again in the first one's
#              folder ends at once
#     --sign-windows CERT  signs the packed programs with this code-signing certificate (see
#              sign-windows.sh: PKCS#12, or PEM with --sign-key) before they are zipped
#   TOLVANE_UPDATER_VERSION_URL  the operator's http://HOST/test/version.txt (set at build time)
#   TOLVANE_UPDATER_PUBLIC_KEY   the operator's minisign public key(s) the manifests are signed with
#   TOLVANE_UPDATER_CHANNEL      the channel the signed manifests must name (default: live)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
run_check=false deps=true signing=()
while (($# > 0)); do
  case "$1" in
    --check) run_check=true && shift ;;
    --no-deps) deps=false && shift ;;
    --sign-windows) signing+=(--cert "$2") && shift 2 ;;
    --sign-password-file) signing+=(--password-file "$2") && shift 2 ;;
    --sign-key) signing+=(--key "$2") && shift 2 ;;
    --sign-timestamp) signing+=(--timestamp "$2") && shift 2 ;;
    *) echo "build-windows: unknown option $1" >&2 && exit 2 ;;
  esac
done
if ((${#signing[@]} > 0)) && [[ ${signing[0]} != --cert ]]; then
  echo "build-windows: --sign-password-file, --sign-key and --sign-timestamp need --sign-windows" >&2
  exit 2
fi
dist="$root/build/windows-dist"
package="$dist/TolvaneUpdater"
operators="$dist/TolvaneUpdater-operators"
# What each zip holds, and nothing else. A player's folder holds the launcher and the two helpers it
# starts: tolvane-hosts.exe for the hosts file with administrator's rights, and tolvane-sync.exe,
# whose --hosts-only command a failed hosts step names for the player to run.
players_files=(tolvane-updater.exe tolvane-sync.exe tolvane-hosts.exe _settings.ini version.txt
  players.html)
operators_files=(tolvane-publish.exe operators.html)

build() {
  if $deps; then
    scripts/deps.sh
    scripts/windows-deps.sh
  fi
  local url=()
  if [[ -n ${TOLVANE_UPDATER_VERSION_URL:-} ]]; then
    url=(-DTOLVANE_UPDATER_VERSION_URL="$TOLVANE_UPDATER_VERSION_URL")
  fi
  if [[ -n ${TOLVANE_UPDATER_PUBLIC_KEY:-} ]]; then
    url+=(-DTOLVANE_UPDATER_PUBLIC_KEY="$TOLVANE_UPDATER_PUBLIC_KEY")
  fi
  if [[ -n ${TOLVANE_UPDATER_CHANNEL:-} ]]; then
    url+=(-DTOLVANE_UPDATER_CHANNEL="$TOLVANE_UPDATER_CHANNEL")
  fi
  cmake --preset windows "${url[@]}" >/dev/null
  local targets=(tolvane-updater tolvane-sync tolvane-publish tolvane-hosts)
  if $run_check; then targets+=(tolvane_window_roles); fi
  cmake --build --preset windows --target "${targets[@]}"
}

pack() {
  rm -rf "$dist"
  mkdir -p "$package" "$operators"
  cp build/windows/src/gui/tolvane-updater.exe build/windows/tools/sync/tolvane-sync.exe \
    build/windows/tools/hosts/tolvane-hosts.exe "$package/"
  cp build/windows/tools/publish/tolvane-publish.exe "$operators/"
  x86_64-w64-mingw32-strip "$package"/*.exe "$operators"/*.exe
  if ((${#signing[@]} > 0)); then
    scripts/sign-windows.sh "${signing[@]}" "$package"/*.exe "$operators"/*.exe
  else
    echo "windows: the programs are not signed (no --sign-windows certificate given)"
  fi
  printf '1.0.0\r\n' >"$package/version.txt"
  printf '%s\r\n' '[main]' \
    'NewsUrl=http://updates.example/news/' \
    'UpdatesUrl=http://updates.example/client/' \
    'LinkName=Tolvane' \
    'Installed=0' \
    'CreateBackup=0' \
    'AtRevision=0' \
    'RunCustom=system\l2.exe' \
    'RunCustom2=system_vastel\l2.exe' \
    'UpdateBat=update.bat' \
    'PatchBat=patch.bat' \
    'PatchUrl=http://updates.example/full_patch.rar' >"$package/_settings.ini"
  guide docs/players.md "Tolvane Updater: руководство игрока" "$package/players.html"
  guide docs/operators.md "Tolvane Updater: the operators' guide" "$operators/operators.html"
  local folder
  for folder in "$package" "$operators"; do
    (cd "$dist" && zip -qr "$(basename "$folder").zip" "$(basename "$folder")")
  done
  zip_holds "$dist/TolvaneUpdater.zip" TolvaneUpdater "${players_files[@]}"
  zip_holds "$dist/TolvaneUpdater-operators.zip" TolvaneUpdater-operators "${operators_files[@]}"
  own_dlls_only "$package"/*.exe "$operators"/*.exe
  for folder in "$package" "$operators"; do
    echo "windows: $folder.zip ($(du -h "$folder.zip" | cut -f1))"
  done
}

# A guide as one HTML page that any browser opens from the zip, its styles inside.
guide() {  # MARKDOWN TITLE HTML
  pandoc --standalone --from markdown --to html5 --metadata pagetitle="$2" --output "$3" "$1"
}

# The zip `$1` holds the folder `$2` with exactly the files named after it.
zip_holds() {
  local zip=$1 folder=$2 expected held
  shift 2
  expected=$(printf "$folder/%s\n" "$@" | sort)
  held=$(zipinfo -1 "$zip" | grep -v '/$' | sort)
  [[ $held == "$expected" ]] || {
    echo "windows: $zip holds" $held "instead of" $expected >&2
    exit 1
  }
}

# The programs are linked statically: every DLL they load is Windows' own, none of mingw-w64's
# run-time or of the libraries' (lib*.dll, wx*.dll), which a player's machine would lack.
own_dlls_only() {
  local program dlls
  for program in "$@"; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$program" | awk '/DLL Name:/ {print $3}')
    if grep -qiE '^(lib|wx)' <<<"$dlls"; then
      echo "windows: $(basename "$program") loads DLLs that are not Windows' own:" \
        $(grep -iE '^(lib|wx)' <<<"$dlls") >&2
      exit 1
    fi
    echo "windows: $(basename "$program") loads only Windows' own DLLs:" $dlls
  done
}

# The packed launcher in a client folder under wine, updated from a tree that the operators' packed
# tolvane-publish.exe built and serves; the screenshot shows the window at the end of its run.
work="" pids=() run="" shot=build/windows-check.png
roles=build/windows/tests/tolvane_window_roles.exe gold="#C9AA6A"
stop_check() {
  # wine's programs first, while their display is still there.
  if [[ -n $work ]]; then
    for prefix in "$work/prefix" "$work/prefix-200"; do
      TOLVANE_WINEPREFIX="$prefix" tests/windows/wine_prefix.sh remove
    done
  fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [[ -n $work ]]; then rm -rf "$work"; fi
}

fail() {
  echo "check: $* (screenshot: $shot)" >&2
  tail -n 5 "$work"/*.log >&2
  exit 1
}

check() {
  work=$(mktemp -d)
  trap stop_check EXIT
  # The display first: wine's desktop process, started with the prefix's first program, keeps the
  # display it found then.
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 1900x1400x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  local display
  read -r -t 10 display <&3 || { echo "check: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$display"
  export TOLVANE_WINEPREFIX="$work/prefix"
  tests/windows/wine_prefix.sh create
  run=tests/windows/wine_run.sh

  # The launcher's own version check: the default build asks 127.0.0.1:18531.
  mkdir -p "$work/version/test" "$work/client/system" "$work/game"
  printf '1.0.0\r\n' >"$work/version/test/version.txt"
  # One port for the whole machine: copies of this check and of the Linux window test take turns
  # by the same lock, and whatever else holds the port is waited out.
  exec 4>"${TMPDIR:-/tmp}/tolvane-version-port-18531.lock"
  flock -w 300 4 || { echo "check: port 18531 stayed locked" >&2; exit 1; }
  local version_server
  for _ in $(seq 1 60); do
    "$run" "$operators/tolvane-publish.exe" serve "$work/version" --port 18531 >"$work/version.log" 2>&1 &
    version_server=$!
    for _ in $(seq 1 300); do grep -q -e serving -e 'cannot listen' "$work/version.log" && break; sleep 0.1; done
    grep -q serving "$work/version.log" && break
    kill "$version_server" 2>/dev/null || true
    wait "$version_server" || true
    sleep 1
  done
  grep -q serving "$work/version.log" || { echo "check: no version server on 18531" >&2; exit 1; }
  pids+=($version_server)
  head -c 300000 /dev/urandom >"$work/client/system/l2.exe"
  echo "карта" >"$work/client/карта.dat"
  # A file that comes at the player's pace (LimitRate below) while its progress is watched.
  mkdir -p "$work/client/textures"
  head -c 3000000 /dev/urandom >"$work/client/textures/big.pak"
  "$run" "$operators/tolvane-publish.exe" build --client "$work/client" --out "$work/tree" --rev 3 \
    --critical 'system/*' >/dev/null
  "$run" "$operators/tolvane-publish.exe" serve "$work/tree" >"$work/tree.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do grep -q serving "$work/tree.log" && break; sleep 0.1; done
  local url
  url=$(grep -o 'http://[^ ]*' "$work/tree.log") || { echo "check: no tree server" >&2; exit 1; }

  # The full patch, fetched slowly enough for its bar to be seen.
  head -c 8000000 /dev/urandom >"$work/tree/full_patch.rar"
  cp "$package/tolvane-updater.exe" "$package/version.txt" "$work/game/"
  printf '[main]\r\nUpdatesUrl=%s\r\nInstalled=1\r\nPatchUrl=%sfull_patch.rar\r\nLimitRate=300\r\n' \
    "$url" "$url" >"$work/game/_settings.ini"
  (cd "$work/game" && exec "$root/$run" tolvane-updater.exe) >"$work/updater.log" 2>&1 &
  pids+=($!)
  check_progress_line
  for _ in $(seq 1 600); do grep -q 'AtRevision=3' "$work/game/_settings.ini" && break; sleep 0.1; done
  sleep 2  # the final status and the play button are drawn
  import -window root "$root/build/windows-check.png"
  grep -q 'AtRevision=3' "$work/game/_settings.ini" || fail "the update run did not finish"
  cmp -s "$work/game/system/l2.exe" "$work/client/system/l2.exe" || fail "l2.exe not installed"
  [[ $(cat "$work/game/карта.dat") == "карта" ]] || fail "карта.dat not installed"
  echo "check: the Windows launcher finished its update run under wine; screenshot: build/windows-check.png"
  check_window_look
  check_news_engine
  check_second_instance
  check_self_replacement
}
# While the large file comes, the line under the gauges (the file of the queue's, its bytes, speed
# and time left) is drawn and moves with the bytes, and the total bar grows by bytes.
check_progress_line() {
  local id x y line first
  for _ in $(seq 1 300); do id=$(role_window main) && [[ -n $id ]] && break; sleep 0.1; done
  [[ $(geometry_of "$id") =~ ^800x599\+([0-9]+)\+([0-9]+)$ ]] || fail "no main window: $(geometry_of "$id")"
  x=${BASH_REMATCH[1]} y=${BASH_REMATCH[2]}
  line="430x13+$((x + 128))+$((y + 553))"
  for _ in $(seq 1 300); do
    [[ $(pixel $((x + 131)) $((y + 548))) == "#8E4149" && $(pixel $((x + 547)) $((y + 548))) != "#8E4149" ]] &&
      break
    sleep 0.1
  done
  shot=build/windows-check-progress.png
  import -window root "$root/$shot"
  [[ $(pixel $((x + 131)) $((y + 548))) == "#8E4149" ]] || fail "the total bar did not show the file coming"
  first=$(convert "$root/$shot" -crop "$line" -format '%#' info:)
  awk -v ink="$(convert "$root/$shot" -crop "$line" -format '%[fx:maxima.r]' info:)" \
    'BEGIN { exit !(ink > 0.4) }' || fail "no progress line under the gauges"
  line_now() {
    import -window root "$work/progress.png"
    convert "$work/progress.png" -crop "$line" -format '%#' info:
  }
  for _ in $(seq 1 50); do [[ $(line_now) != "$first" ]] && break; sleep 0.1; done
  [[ $(line_now) != "$first" ]] || fail "the progress line stood still while the file came"
  echo "check: the progress line tells the file coming under wine; screenshot: $shot"
  shot=build/windows-check.png
}

# A second launcher in the folder of the running one asks it to come forward and ends, opening no
# window of its own.
check_second_instance() {
  local shown second
  shown=$(xdotool search --onlyvisible --name '^Tolvane Updater$' | wc -l)
  (cd "$work/game" && exec "$root/$run" tolvane-updater.exe) >"$work/second.log" 2>&1 &
  second=$!
  pids+=($second)
  for _ in $(seq 1 600); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
  ! kill -0 "$second" 2>/dev/null || fail "a second launcher in the same folder did not end"
  [[ $(xdotool search --onlyvisible --name '^Tolvane Updater$' | wc -l) == "$shown" ]] ||
    fail "a second launcher in the same folder opened a window"
  echo "check: a second launcher in the same folder handed over to the first and ended"
}

# The main window at 100 %: the application's title and the launcher's icon, whole frames round the
# skinned buttons, and the full patch's bar over the gauges' captions (a letter of "Общий
# прогресс:" once showed left of it).
check_window_look() {
  local id x y strip
  id=$(role_window main)
  [[ -n $id ]] || fail "no main window of the role main"
  [[ $(xprop -id "$id" _NET_WM_NAME) == '_NET_WM_NAME(UTF8_STRING) = "Tolvane Updater"' ]] ||
    fail "the main window is titled $(xprop -id "$id" _NET_WM_NAME)"
  [[ $(xprop -id "$id" _NET_WM_ICON) == *"Icon (32 x 32)"* ]] || fail "the main window has no icon"
  [[ $(geometry_of "$id") =~ ^800x599\+([0-9]+)\+([0-9]+)$ ]] || fail "the main window is $(geometry_of "$id")"
  x=${BASH_REMATCH[1]} y=${BASH_REMATCH[2]}
  frames_whole "$x" "$y" 1 || fail "a skinned button's frame is not whole"
  # "Скачать полный патч".
  xdotool mousemove $((x + 85)) $((y + 25)) click 1
  for _ in $(seq 1 100); do [[ $(pixel $((x + 300)) $((y + 520))) == "#000000" ]] && break; sleep 0.1; done
  shot=build/windows-check-full-patch.png
  import -window root "$root/$shot"
  [[ $(pixel $((x + 300)) $((y + 520))) == "#000000" ]] || fail "the full patch's bar did not show"
  # Left of where the bar began, only its black and its blue fill.
  strip=$(import -window root -crop "3x50+$((x + 21))+$((y + 506))" png:- |
    convert - -fill black -opaque "#3E5B96" -format '%[fx:maxima]' info:)
  [[ $strip == 0 ]] || fail "something shows beside the full patch's bar ($strip)"
  xdotool mousemove $((x + 625)) $((y + 548)) click 1  # "Отмена"
  echo "check: the window is titled \"Tolvane Updater\" with its icon, its buttons' frames are" \
    "whole and the full patch's bar covers the captions; screenshot: $shot"
  shot=build/windows-check.png
}

# The gold frames of "ИГРАТЬ", "Проверить" and "Отмена" of the main window at ($1, $2) are whole
# at $3 pixels to a unit: their last columns and rows are gold (GDI+ once left them undrawn).
frames_whole() {
  local x=$1 y=$2 scale=$3 place left top width height
  for place in "686 485 96 99" "575 506 101 27" "575 535 101 27"; do
    read -r left top width height <<<"$place"
    [[ $(pixel $((x + scale * (left + width) - 1)) $((y + scale * (top + height / 2)))) == "$gold" ]] &&
      [[ $(pixel $((x + scale * (left + width / 2))) $((y + scale * (top + height) - 1))) == "$gold" ]] ||
      return 1
  done
}

# The news panel asks the system's browser engine for its IE11 mode (11000) under the player's
# keys; without it, the engine renders a page in its IE7 mode.
check_news_engine() {
  local key='HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION'
  local level
  level=$("$run" reg query "$key" /v tolvane-updater.exe 2>/dev/null | tr -d '\r' |
    awk '$1 == "tolvane-updater.exe" {print $3}') || true
  [[ $level == 0x2af8 ]] ||
    fail "the launcher did not ask for the IE11 mode of the news engine (${level:-no value} in $key)"
  echo "check: the news panel asked for the IE11 mode of the system's engine ($key: $level)"
}

# A published launcher that differs from the running one: the launcher fetches it, and its
# Update.bat ends the running launcher, puts the new copy in place and starts it.
check_self_replacement() {
  mkdir -p "$work/client2" "$work/game2"
  cp "$package/tolvane-updater.exe" "$work/client2/"
  printf 'the next release' >>"$work/client2/tolvane-updater.exe"
  "$run" "$operators/tolvane-publish.exe" build --client "$work/client2" --out "$work/tree2" --rev 1 \
    --self tolvane-updater.exe >/dev/null
  "$run" "$operators/tolvane-publish.exe" serve "$work/tree2" >"$work/tree2.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do grep -q serving "$work/tree2.log" && break; sleep 0.1; done
  cp "$package/tolvane-updater.exe" "$package/version.txt" "$work/game2/"
  printf '[main]\r\nUpdatesUrl=%s\r\nInstalled=1\r\n' "$(grep -o 'http://[^ ]*' "$work/tree2.log")" \
    >"$work/game2/_settings.ini"
  (cd "$work/game2" && exec "$root/$run" tolvane-updater.exe) >"$work/updater2.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 600); do
    cmp -s "$work/game2/tolvane-updater.exe" "$work/client2/tolvane-updater.exe" &&
      [[ ! -e "$work/game2/Update.bat" ]] && break
    sleep 0.1
  done
  cmp -s "$work/game2/tolvane-updater.exe" "$work/client2/tolvane-updater.exe" ||
    fail "the launcher was not replaced by its published copy"
  [[ ! -e "$work/game2/Update.bat" ]] || fail "Update.bat was left behind"
  echo "check: the launcher replaced itself through Update.bat under wine"
  check_high_dpi
}

# The launcher on a screen at 200 %: per-monitor DPI aware, it is given the screen's pixels and
# draws its skin at twice the size itself; its shape and its buttons' places follow.
check_high_dpi() {
  # A prefix of its own: wine reads the screen's resolution when its server starts.
  export TOLVANE_WINEPREFIX="$work/prefix-200"
  tests/windows/wine_prefix.sh create
  shot=build/windows-check-200.png
  "$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null ||
    fail "wine's screen resolution could not be set"
  WINEPREFIX="$TOLVANE_WINEPREFIX" wineserver --wait
  mkdir -p "$work/game3"
  cp "$package/tolvane-updater.exe" "$package/version.txt" "$work/game3/"
  printf '[main]\r\nUpdatesUrl=%s\r\nInstalled=1\r\n' "$(grep -o 'http://[^ ]*' "$work/tree.log")" \
    >"$work/game3/_settings.ini"
  (cd "$work/game3" && exec "$root/$run" tolvane-updater.exe) >"$work/updater3.log" 2>&1 &
  pids+=($!)
  local id="" options="" x y
  for _ in $(seq 1 100); do
    # The launchers before it run in the other prefix: the roles found here are this one's.
    id=$(role_window main)
    [[ -n $id ]] && grep -q 'AtRevision=3' "$work/game3/_settings.ini" && break
    sleep 0.2
  done
  sleep 2
  import -window root "$root/$shot"
  [[ -n $id && $(geometry_of "$id") =~ ^1600x1198\+([0-9]+)\+([0-9]+)$ ]] ||
    fail "at 200 % no main window of 1600x1198: ${id:+$(geometry_of "$id")}"
  x=${BASH_REMATCH[1]} y=${BASH_REMATCH[2]}
  frames_whole "$x" "$y" 2 || fail "at 200 % a skinned button's frame is not whole"
  # The white surround of the skin is cut away: the corner shows what lies behind the window.
  [[ $(pixel "$x" "$y") != "$(pixel $((x + 800)) $((y + 600)))" ]] || fail "no skin at 200 %"
  [[ $(pixel "$x" "$y") != "#FFFFFF" ]] || fail "at 200 % the window's corner is not cut away"
  # "Опции" lies at 715,18 (52 x 15) of the skin: twice that on the screen.
  xdotool mousemove $((x + 2 * 741)) $((y + 2 * 25)) click 1
  for _ in $(seq 1 50); do
    options=$(role_window options)
    [[ -n $options && $(geometry_of "$options") == 440x600+* ]] && break
    sleep 0.1
  done
  import -window root "$root/$shot"
  [[ -n $options && $(geometry_of "$options") == 440x600+* ]] ||
    fail "at 200 % a click on the scaled \"Опции\" did not show the 440x600 options"
  echo "check: at 200 % the launcher is 1600x1198, shaped, and its buttons answer at their" \
    "scaled places; screenshot: build/windows-check-200.png"
}

# The X11 window of the launcher's shown window of role `$1` ("main", "options", "servers",
# "reasons": see src/gui/window_identity.h) in the current prefix, if one is shown: every window
# bears the same title.
role_window() {
  { "$run" "$roles" 2>/dev/null || true; } | tr -d '\r' |
    awk -v role="$1" '$1 == role && $3 == 1 {print $2; exit}'
}

# WIDTHxHEIGHT+X+Y of the X11 window `$1`.
geometry_of() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/ {x = $NF} /Absolute upper-left Y:/ {y = $NF}
    /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print w "x" h "+" x "+" y}'
}

pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1; }

if $run_check && [[ -n ${TOLVANE_UPDATER_VERSION_URL:-} ]]; then
  echo "build-windows: --check runs the launcher against loopback servers only;" \
    "build it without TOLVANE_UPDATER_VERSION_URL" >&2
  exit 2
fi
build
pack
if $run_check; then check; fi
