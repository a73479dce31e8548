#!/usr/bin/env bash
# The real launcher window under Xvfb against loopback servers: it updates the game folder, shows
# its skinned shape, title and icon and the news page (no engine menu; links to other sites go to
# the browser), takes the keyboard, moves when dragged, and closes with its close cross; at GTK
# scale 2 it is twice as large, sharp, and its buttons answer at their scaled places. While a large
# file comes, the line under the gauges tells its bytes. A second launcher in the same folder ends
# at once and leaves the first one window. Without settings, it says so in its message box and
# ends; a client that is not there is said so, and the launcher stays. A failed run's hundred
# reasons scroll, are selected and copied; the updater's update is asked about in Russian first.
#   launcher_window_test.sh TOLVANE_UPDATER TOLVANE_PUBLISH VERSION_PORT
set -euo pipefail
updater=$(realpath "$1") publish=$(realpath "$2") version_port=$3
work=$(mktemp -d)
log="$work/state/tolvane/updates.log"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
[[ -n ${KEEP:-} ]] && trap - EXIT
fail() {
  echo "FAIL: $*" >&2
  tail -5 "$work"/*.log >&2 2>/dev/null || true
  exit 1
}
# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq 1 $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Every window of the program bears the application's title; the launcher's own tell themselves
# apart by their roles (WM_WINDOW_ROLE): "main", "options", "servers", "reasons". A message box has
# none: "box" here. Prints the shown window of role $1 (of any state with $2 = any).
role_window() {
  local found=(--onlyvisible) id role
  [[ ${2:-} == any ]] && found=()
  for id in $(xdotool search "${found[@]}" --name '^Tolvane Updater$' 2>/dev/null); do
    role=$(xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | sed -n 's/^WM_WINDOW_ROLE(STRING) = "\(.*\)"$/\1/p')
    [[ ${role:-box} == "$1" ]] && echo "$id" && return 0
  done
  return 1
}
# Whether a window of that role is shown, or is not.
shown() { role_window "$1" >/dev/null; }
hidden() { ! shown "$1"; }
# The place (and size) of the shown window of role $1: "X Y" ("X Y W H" with $2 = size).
place_of() {
  local id
  id=$(role_window "$1") || fail "no $1 window shown"
  xdotool getwindowgeometry --shell "$id" | awk -F= -v size="${2:-}" '
    /^X=|^Y=/ || (size != "" && /^WIDTH=|^HEIGHT=/) {printf "%s ", $2} END {print ""}'
}

# Presses a key in the program's message box ($1; Return, which is "ОК" or "Да", by default).
answer_box() {
  local box
  box=$(role_window box)
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  sleep 0.3
  xdotool key "${1:-Return}"
}

# Clicks the options button at ($1, $2) of the screen and waits for the dialog, sets ox, oy.
open_options() {
  xdotool mousemove "$1" "$2" click 1
  wait_for 10 shown options || fail "no options"
  read -r ox oy < <(place_of options)
  sleep 0.3
}
# Waits for the options dialog to go; $1 says what was expected to close it.
options_closed() { wait_for 10 hidden options || fail "$1 left the options open"; }

# The servers: the operator's version file, and a published client.
mkdir -p "$work/version/test" "$work/client/system" "$work/game"
printf '1.0.0\r\n' >"$work/version/test/version.txt"
# The launcher asks for its version at the port it was built with, one port for the whole
# machine: another copy of this test (another build's suite) or the demo may hold it for a while.
# Copies of this test take turns by a lock; whatever else holds the port is waited out.
exec 4>"${TMPDIR:-/tmp}/tolvane-version-port-$version_port.lock"
flock -w 300 4 || fail "port $version_port stayed locked"
for _ in $(seq 1 120); do
  "$publish" serve "$work/version" --port "$version_port" >"$work/version.log" 2>&1 &
  version_server=$!
  wait_for 30 grep -q -e serving -e 'cannot listen' "$work/version.log" || break
  grep -q serving "$work/version.log" && break
  kill "$version_server" 2>/dev/null || true
  wait "$version_server" || true
  sleep 1
done
pids+=($version_server)
head -c 200000 /dev/urandom >"$work/client/system/l2.exe"
echo "карта" >"$work/client/карта.dat"
# A large file that comes at the player's pace (LimitRate below): 24 MB at 4000 KB/s.
mkdir -p "$work/client/textures"
head -c 24000000 /dev/urandom >"$work/client/textures/big.pak"
"$publish" build --client "$work/client" --out "$work/tree" --rev 3 --critical 'system/*' >/dev/null
"$publish" serve "$work/tree" >"$work/tree.log" 2>&1 &
pids+=($!)
# The news site: a page of its own colours with a link that leaves the site.
mkdir -p "$work/news" "$work/bin"
"$publish" serve "$work/news" >"$work/news.log" 2>&1 &
pids+=($!)
wait_for 30 grep -q serving "$work/news.log" || fail "no news server"
news=$(grep -o 'http://[^ ]*' "$work/news.log")
news_port=${news##*:}
news_port=${news_port%/}
cat >"$work/news/index.html" <<EOF
<!doctype html><html><head><meta charset="utf-8"><style>
body{margin:0;background:#2a6f3c}
#out{position:absolute;left:40px;top:40px;width:200px;height:40px;background:#c03030}
</style></head><body><a id="out" href="http://localhost:$news_port/elsewhere.html">форум</a>
</body></html>
EOF
# The player's browser: a stand-in that writes down what it was asked to open.
printf '#!/bin/sh\necho "$1" >>"%s/opened.txt"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
wait_for 30 grep -q serving "$work/tree.log" || fail "no tree server"
wait_for 30 grep -q serving "$work/version.log" || fail "no version server"
url=$(grep -o 'http://[^ ]*' "$work/tree.log")

# The display.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1700x1300x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 display <&3 || fail "Xvfb did not start"
export DISPLAY=":$display"
# The shown windows of a process, or of the whole screen (its root among them).
visible_windows() {
  if [[ -n ${1:-} ]]; then
    xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l
  else
    xdotool search --onlyvisible --name '' 2>/dev/null | wc -l
  fi
}
bare_screen=$(visible_windows)
# The top-most shown window of the processes given (the root's children, top first).
topmost_of() {
  local pid id ids=()
  for pid in "$@"; do
    while read -r id; do ids+=(-e "$(printf '0x%x' "$id")"); done < <(xdotool search --onlyvisible --pid "$pid")
  done
  printf '%d\n' "$(xwininfo -root -children | awk '{print $1}' | grep -m1 -x -F "${ids[@]}")"
}

printf '[main]\r\nUpdatesUrl=%s\r\nInstalled=1\r\nNewsUrl=%sindex.html\r\nLimitRate=4000\r\n' "$url" "$news" \
  >"$work/game/_settings.ini"
printf '1.0.0\r\n' >"$work/game/version.txt"
mkdir -p "$work/game/system"
printf '; game options\r\n[Video]\r\nGamePlayViewportX=800\r\nGamePlayViewportY=600\r\nOther=keep\r\n' \
  >"$work/game/system/option.ini"
(cd "$work/game" && PATH="$work/bin:$PATH" exec "$updater") >"$work/updater.log" 2>&1 &
launcher=$!
pids+=($launcher)

window_shown() { window=$(role_window main); }
wait_for 20 window_shown || fail "no main window"
# The taskbar and Alt-Tab show the application's title and the launcher's icon.
[[ $(xprop -id "$window" _NET_WM_NAME) == '_NET_WM_NAME(UTF8_STRING) = "Tolvane Updater"' ]] ||
  fail "the main window is titled $(xprop -id "$window" _NET_WM_NAME)"
[[ $(xprop -id "$window" _NET_WM_ICON) == *"Icon (32 x 32)"* ]] || fail "the main window has no icon"
read -r x y < <(place_of main)
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1; }

# While the large file comes, the line under the gauges tells the file of the queue's, its bytes,
# its speed and the time left (its words are pinned by the window's headless tests): it is drawn,
# and it changes as the bytes come; the total bar grows by bytes, not by files.
progress_line="430x13+$((x + 128))+$((y + 553))"
total_bar_at() { [[ $(pixel $((x + 127 + $1)) $((y + 548))) == "#8E4149" ]]; }
downloading() { total_bar_at 4 && ! total_bar_at 420; }
wait_for 20 downloading || fail "the total bar did not show the large file coming"
import -window root "$work/progress-1.png"
first=$(convert "$work/progress-1.png" -crop "$progress_line" -format '%#' info:)
ink=$(convert "$work/progress-1.png" -crop "$progress_line" -format '%[fx:maxima.r]' info:)
awk -v ink="$ink" 'BEGIN { exit !(ink > 0.4) }' || fail "no progress line under the gauges"
line_moved() {
  import -window root "$work/progress-2.png"
  [[ $(convert "$work/progress-2.png" -crop "$progress_line" -format '%#' info:) != "$first" ]]
}
wait_for 10 line_moved || fail "the progress line stood still while the file came"
mkdir -p "${SCREENSHOT_DIR:-/tmp}" && cp "$work/progress-1.png" "${SCREENSHOT_DIR:-/tmp}/launcher-progress.png"

wait_for 40 grep -q 'AtRevision=3' "$work/game/_settings.ini" || fail "the update run did not finish"
cmp -s "$work/game/system/l2.exe" "$work/client/system/l2.exe" || fail "l2.exe not installed"
cmp -s "$work/game/textures/big.pak" "$work/client/textures/big.pak" || fail "big.pak not installed"
[[ $(cat "$work/game/карта.dat") == "карта" ]] || fail "карта.dat not installed"

# A launcher of another game folder runs beside the first, its window over the first one's. A
# second launcher in the first folder brings the first one's window over it and ends before any
# window of its own shows: the screen keeps the windows it had, the first launcher its one.
# (Windows are counted by process and by what is shown, whatever they are named.)
mkdir -p "$work/game-b"
printf '[main]\r\nUpdatesUrl=%s\r\nInstalled=1\r\n' "$url" >"$work/game-b/_settings.ini"
printf '1.0.0\r\n' >"$work/game-b/version.txt"
(cd "$work/game-b" && exec "$updater") >"$work/other-folder.log" 2>&1 &
other=$!
pids+=($other)
wait_for 20 bash -c "xdotool search --onlyvisible --pid $other >/dev/null" || fail "no launcher of a second folder"
sleep 0.5
[[ $(topmost_of "$launcher" "$other") == "$(xdotool search --onlyvisible --pid "$other" | head -1)" ]] ||
  fail "the other folder's launcher is not over the first"
first_windows=$(visible_windows "$launcher") all_windows=$(visible_windows)
[[ $first_windows -ge 1 ]] || fail "no shown window of the first launcher"
(cd "$work/game" && exec "$updater") >"$work/second.log" 2>&1 &
second=$!
pids+=($second)
wait_for 10 bash -c "! kill -0 $second 2>/dev/null" || fail "a second launcher of the folder did not end"
wait "$second" || fail "a second launcher that handed over ended with status $?"
[[ $(visible_windows "$launcher") == "$first_windows" && $(visible_windows) == "$all_windows" ]] ||
  fail "the second launcher changed the windows: $(visible_windows) shown, $all_windows before"
first_on_top() { [[ $(topmost_of "$launcher" "$other") == "$window" ]]; }
wait_for 10 first_on_top || fail "the second launcher did not bring the first one's window forward"
kill -0 "$other" || fail "the other folder's launcher ended"
kill "$other"
wait "$other" 2>/dev/null || true
kill -0 "$launcher" || fail "the first launcher ended when a second was started"

# The white surround of the skin is cut away: the root window's black shows at the corner.
[[ $(pixel "$x" "$y") == "#000000" ]] || fail "the skin's corner is not cut out: $(pixel "$x" "$y")"
# The body of the skin is there, and so is the play button.
[[ $(pixel $((x + 400)) $((y + 300))) != "#000000" ]] || fail "no skin"
[[ $(pixel $((x + 734)) $((y + 534))) != "#000000" ]] || fail "no play button"
# The news page shows in its own colours (a page sent as a download would leave the panel white).
page="#2A6F3C"
news_shown() { [[ $(pixel $((x + 700)) $((y + 400))) == "$page" ]]; }
wait_for 10 news_shown || fail "the news page is not shown: $(pixel $((x + 700)) $((y + 400)))"
import -window root "$work/shot.png"
mkdir -p "${SCREENSHOT_DIR:-/tmp}" && cp "$work/shot.png" "${SCREENSHOT_DIR:-/tmp}/launcher-window.png"

# Enter plays: the chooser comes; Escape, or Tab to its "Отмена" and Enter, brings the window back.
# (Once a link of the news page has the keyboard, Enter is the page's, as in any browser.)
# The windows give each other the keyboard as they come and go (an X focus forced from outside
# would bypass GTK's own).
for keys in Escape "Tab Tab Tab Return"; do
  sleep 0.3
  xdotool key Return
  wait_for 10 shown servers || fail "Enter did not play"
  sleep 0.3
  # shellcheck disable=SC2086 # the keys are words
  xdotool key $keys
  wait_for 10 shown main || fail "$keys did not bring the main window back"
done

# A right click on the news opens no menu of the engine's (it would cover the page beside it).
region() { import -window root -crop "160x120+$((x + 600))+$((y + 300))" -format '%#' info:; }
before=$(region)
xdotool mousemove $((x + 600)) $((y + 300)) click 3
sleep 1
[[ $(region) == "$before" ]] || fail "a right click on the news opened a menu"
xdotool key Escape

# A link to another site opens in the player's browser; the panel keeps the news page.
xdotool mousemove $((x + 150)) $((y + 100)) click 1
wait_for 10 grep -q "^http://localhost:$news_port/elsewhere.html$" "$work/opened.txt" ||
  fail "the browser was not asked for the link: $(cat "$work/opened.txt" 2>/dev/null)"
sleep 0.5
news_shown || fail "the panel left the news page"

# Dragging the surface with the right button moves the window by as much.
xdotool mousemove $((x + 300)) $((y + 590)) mousedown 3
sleep 0.2
xdotool mousemove $((x + 320)) $((y + 600))
sleep 0.2
xdotool mousemove $((x + 340)) $((y + 610))
sleep 0.2
xdotool mouseup 3
sleep 0.5
read -r x2 y2 < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/^X=|^Y=/ {printf "%s ", $2} END {print ""}')
[[ $x2 -eq $((x + 40)) && $y2 -eq $((y + 20)) ]] || fail "drag moved the window to $x2,$y2"

# The full patch button without a patch address: the download fails and says so in its box.
xdotool mousemove $((x2 + 85)) $((y2 + 25)) click 1
wait_for 10 shown box || fail "no patch message"
answer_box
wait_for 10 hidden box || fail "box stays"
kill -0 "$launcher" || fail "the launcher ended after a failed patch download"

# The options button shows the options dialog over the disabled window; a new resolution is
# applied to the game's file, every other line kept.
open_options $((x2 + 741)) $((y2 + 25))
import -window root "${SCREENSHOT_DIR:-/tmp}/options-dialog.png"
# Every check box's caption ends inside its place: the strip just right of it holds no letter.
for place in "12 58 198 17" "100 182 108 17" "100 200 108 17"; do
  read -r px py pw ph <<<"$place"
  ink=$(import -window root -crop "4x${ph}+$((ox + px + pw))+$((oy + py))" -format '%[fx:maxima.r]' info:)
  [[ $ink < 0.5 ]] || fail "a caption runs out of its place at $place ($ink)"
done
# A button's text is drawn in its picture, which would cut it: the picture's own edges hold none.
for place in "48 256 59 25" "114 256 59 25"; do
  read -r px py pw ph <<<"$place"
  for edge in $((ox + px)) $((ox + px + pw - 3)); do
    ink=$(import -window root -crop "3x${ph}+$edge+$((oy + py))" -format '%[fx:maxima.r]' info:)
    [[ $ink < 0.5 ]] || fail "a button's text is cut at the edge of $place ($ink)"
  done
done
# Where the dialog's corners are cut away, the news page shows through (all four, as the lower
# ones once stayed black).
for corner in "1 1" "218 1" "1 298" "218 298"; do
  read -r cx cy <<<"$corner"
  [[ $(pixel $((ox + cx)) $((oy + cy))) == "$page" ]] ||
    fail "the options' corner at $corner shows $(pixel $((ox + cx)) $((oy + cy))), not the page"
done
xdotool mousemove $((ox + 146)) $((oy + 118)) click 5
sleep 0.3
xdotool mousemove $((ox + 77)) $((oy + 268)) click 1
options_closed "Применить"
expected=$(printf '; game options\r\n[Video]\r\nGamePlayViewportX=1024\r\nGamePlayViewportY=768\r\nOther=keep\r\nIsKeepMinFrameRate=true\r\nStartupFullScreen=false\r\n[Game]\r\nPartyLooting=0\r\n')
[[ $(cat "$work/game/system/option.ini") == "$expected" ]] || fail "option.ini: $(cat -A "$work/game/system/option.ini")"

# The keyboard: Tab to the resolution, Down to the next one, Tab on to "Полный экран", Space
# checks it; the pointer: the loot list opens (above its box: below there is no room) and its
# fourth item is taken; Enter applies.
open_options $((x2 + 741)) $((y2 + 25))
xdotool key Tab Down Tab Tab Tab Tab space
xdotool mousemove $((ox + 130)) $((oy + 231)) click 1
sleep 0.3
import -window root "${SCREENSHOT_DIR:-/tmp}/options-list-open.png"
xdotool mousemove $((ox + 100)) $((oy + 196)) click 1
sleep 0.3
xdotool key Return
options_closed Enter
expected=$(printf '; game options\r\n[Video]\r\nGamePlayViewportX=1280\r\nGamePlayViewportY=960\r\nOther=keep\r\nIsKeepMinFrameRate=true\r\nStartupFullScreen=true\r\n[Game]\r\nPartyLooting=3\r\n')
[[ $(cat "$work/game/system/option.ini") == "$expected" ]] || fail "option.ini by keys: $(cat -A "$work/game/system/option.ini")"

# Escape closes the options like "Отмена".
open_options $((x2 + 741)) $((y2 + 25))
xdotool key Escape
options_closed Escape


# The play button hides the window behind the chooser; "Отмена" brings it back.
xdotool mousemove $((x2 + 734)) $((y2 + 534)) click 1
wait_for 10 shown servers || fail "no chooser"
shown main && fail "the main window stayed visible"
read -r cx cy < <(place_of servers)
import -window root "${SCREENSHOT_DIR:-/tmp}/client-chooser.png"
xdotool mousemove $((cx + 105)) $((cy + 268)) click 1
wait_for 10 shown main || fail "main window not back"

# The close cross ends the program.
xdotool mousemove $((x2 + 778)) $((y2 + 25)) click 1
wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null" || fail "the close cross did not end the program"
wait "$launcher" || fail "the launcher ended with an error"

# Without settings: the message box, and the end.
rm "$work/game/_settings.ini"
(cd "$work/game" && exec "$updater") >"$work/updater2.log" 2>&1 &
launcher=$!
pids+=($launcher)
wait_for 10 shown box || fail "no message box"
answer_box
wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null" || fail "the launcher did not end after the message"
status=0
wait "$launcher" || status=$?
[[ $status == 1 ]] || fail "a launcher without settings ended with status $status"
role_window main any >/dev/null && fail "a main window appeared without settings"
# Picking the first server starts its client in its own folder and ends the launcher; while the
# client is not there, the player is told which file is missing and the launcher stays.
mkdir -p "$work/game/client"
printf '[main]\r\nUpdatesUrl=%s\r\nInstalled=1\r\nRunCustom=client\\run.sh\r\n' "$url" \
  >"$work/game/_settings.ini"
(cd "$work/game" && XDG_STATE_HOME="$work/state" exec "$updater") >"$work/updater3.log" 2>&1 &
launcher=$!
pids+=($launcher)
wait_for 10 shown main || fail "no window"
read -r x y < <(place_of main)
# The play button answers once the window is enabled again: after the box for a client that did
# not start, that is a moment after the box has gone (later on a slow build), so it is clicked
# until the chooser comes.
pick_first_server() {
  local try
  for try in 1 2 3 4 5; do
    xdotool mousemove $((x + 734)) $((y + 534)) click 1
    wait_for 2 shown servers && break
  done
  shown servers || fail "no chooser"
  read -r cx cy < <(place_of servers)
  xdotool mousemove $((cx + 110)) $((cy + 120)) click 1
}
sleep 0.5  # the run that the start began has shown "ИГРАТЬ"
pick_first_server
wait_for 10 shown box || fail "no box for a missing client"
grep -q "Не удалось запустить игру «$work/game/client/run.sh»: файл не найден" "$log" ||
  fail "the missing client is not in the log"
import -window root "${SCREENSHOT_DIR:-/tmp}/client-not-started.png"
answer_box
wait_for 10 shown main || fail "the main window did not come back after a client that did not start"
kill -0 "$launcher" || fail "the launcher ended though the client did not start"
printf 'pwd >started.txt\n' >"$work/game/client/run.sh"
pick_first_server
wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null" || fail "the launcher did not end after the start"
wait_for 10 test -f "$work/game/client/started.txt" || fail "the client did not start"
[[ $(cat "$work/game/client/started.txt") == "$work/game/client" ]] || fail "the client ran elsewhere"

# A manifest without its revision: the run fails, yet the play button comes back, and the reason
# is one click away, beside the status line.
mkdir -p "$work/broken"
printf '[settings]\r\nModHosts|0\r\n[/settings]\r\n' | bzip2 >"$work/broken/files.lst.bz2"
"$publish" serve "$work/broken" >"$work/broken.log" 2>&1 &
pids+=($!)
wait_for 30 grep -q serving "$work/broken.log" || fail "no server of the broken tree"
broken_url=$(grep -o 'http://[^ ]*' "$work/broken.log")
printf '[main]\r\nUpdatesUrl=%s\r\nInstalled=1\r\n' "$broken_url" >"$work/game/_settings.ini"
(cd "$work/game" && XDG_STATE_HOME="$work/state" exec "$updater") >"$work/updater4.log" 2>&1 &
launcher=$!
pids+=($launcher)
wait_for 20 grep -q 'итог: Обновление не удалось!' "$log" 2>/dev/null || fail "the run did not end"
grep -q 'причина: В списке обновлений нет значения Rev' "$log" || fail "no reason in the log"
read -r x y < <(place_of main)
sleep 0.5
[[ $(pixel $((x + 734)) $((y + 534))) != "#000000" ]] || fail "no play button after the failed run"
import -window root "${SCREENSHOT_DIR:-/tmp}/failed-run.png"
xdotool mousemove $((x + 455)) $((y + 518)) click 1
wait_for 10 shown reasons || fail "the reasons did not open"
read -r rx ry < <(place_of reasons)
sleep 0.3
import -window root "${SCREENSHOT_DIR:-/tmp}/failure-reasons.png"
# The reason's text is drawn in light letters on the dark plate.
light=$(import -window root -crop "400x60+$((rx + 22))+$((ry + 48))" -format '%[fx:maxima.r]' info:)
[[ $light == 1 || $light > 0.8 ]] || fail "no reason text in the window ($light)"
# "Закрыть".
xdotool mousemove $((rx + 355)) $((ry + 268)) click 1
wait_for 10 hidden reasons || fail "the reasons stayed open"
xdotool mousemove $((x + 778)) $((y + 25)) click 1
wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null" || fail "the close cross did not end the program"

# A run with a hundred reasons, every other file missing on the server and the others damaged
# (so that the server's refusals never make a streak that ends the queue).
mkdir -p "$work/many/data"
for i in $(seq -w 1 100); do echo "часть $i" >"$work/many/data/часть-$i.dat"; done
"$publish" build --client "$work/many" --out "$work/many-tree" --rev 4 >/dev/null
i=0
while IFS= read -r -d '' part; do
  i=$((i + 1))
  if ((i % 2)); then rm "$part"; else echo damaged >"$part"; fi
done < <(find "$work/many-tree/data" -name '*.bz2' -print0 | sort -z)
"$publish" serve "$work/many-tree" >"$work/many.log" 2>&1 &
pids+=($!)
wait_for 30 grep -q serving "$work/many.log" || fail "no server of the hundred reasons"
printf '[main]\r\nUpdatesUrl=%s\r\nInstalled=1\r\n' "$(grep -o 'http://[^ ]*' "$work/many.log")" \
  >"$work/game/_settings.ini"
: >"$log"
(cd "$work/game" && XDG_STATE_HOME="$work/state" exec "$updater") >"$work/updater7.log" 2>&1 &
launcher=$!
pids+=($launcher)
wait_for 60 grep -q 'итог: Обновление не удалось!' "$log" 2>/dev/null || fail "the hundred did not fail"
expected=$(sed -n 's/^   причина: //p' "$log")
[[ $(grep -c . <<<"$expected") == 100 ]] || fail "not a hundred reasons: $(grep -c . <<<"$expected")"
read -r x y < <(place_of main)
sleep 0.5
# "Подробнее…" is reached with Tab, after the links and the cross, and opened with Enter.
xdotool key Tab Tab Tab Tab Tab
sleep 0.3
xdotool key Return
wait_for 10 shown reasons || fail "Tab and Enter did not open the reasons"
read -r rx ry < <(place_of reasons)
sleep 0.3
# The view and the scroll bar's thumb, at the top and the bottom of its track; each key is given
# time to be drawn.
view() { import -window root -crop "400x195+$((rx + 22))+$((ry + 48))" -format '%#' info:; }
thumb="#7084A0"
thumb_at() { [[ $(pixel $((rx + 433)) $((ry + 48 + $1))) == "$thumb" ]]; }
thumb_not_at() { ! thumb_at "$1"; }
shows() { [[ $(view) == "$1" ]]; }
shows_not() { [[ $(view) != "$1" ]]; }
wait_for 10 thumb_at 2 || fail "the thumb is not at the top: $(pixel $((rx + 433)) $((ry + 50)))"
first_view=$(view)
xdotool key Next
wait_for 10 thumb_not_at 2 || fail "Page Down did not scroll"
xdotool key Prior
wait_for 10 shows "$first_view" || fail "Page Up did not come back to the first lines"
xdotool key End
wait_for 10 thumb_at 192 || fail "at the end the thumb is not at the bottom: $(pixel $((rx + 433)) $((ry + 240)))"
shows_not "$first_view" || fail "End did not scroll"
import -window root "${SCREENSHOT_DIR:-/tmp}/failure-reasons-end.png"
xdotool mousemove $((rx + 200)) $((ry + 150)) click 4 click 4 click 4 click 4
wait_for 10 thumb_not_at 192 || fail "the wheel did not scroll"
xdotool key Home
wait_for 10 shows "$first_view" || fail "Home did not come back to the first lines"
# "Копировать": every reason on a line of its own; Ctrl+A and Ctrl+C: the same text.
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
xdotool mousemove $((rx + 115)) $((ry + 268)) click 1
wait_for 10 bash -c '[[ $(xclip -o -selection clipboard 2>/dev/null | wc -l) == 100 ]]' ||
  fail "the clipboard holds $(clipboard | wc -l) lines"
[[ $(clipboard) == "$expected" ]] || fail "the clipboard is not the reasons: $(clipboard | head -3)"
printf 'другое' | xclip -selection clipboard
xdotool key ctrl+a ctrl+c
wait_for 10 bash -c '[[ $(xclip -o -selection clipboard 2>/dev/null) != другое ]]' ||
  fail "Ctrl+A, Ctrl+C copied nothing"
[[ $(clipboard) == "$expected" ]] || fail "Ctrl+A, Ctrl+C: $(clipboard | head -3)"
# A drag along the first line selects its beginning.
xdotool mousemove $((rx + 22)) $((ry + 55))
sleep 0.2
xdotool mousedown 1
sleep 0.2
xdotool mousemove $((rx + 90)) $((ry + 55))
sleep 0.2
xdotool mouseup 1
sleep 0.2
xdotool key ctrl+c
first_reason=$(head -1 <<<"$expected")
selected() { local s; s=$(clipboard); [[ -n $s && $first_reason == "$s"* && ${#s} -lt ${#first_reason} ]]; }
wait_for 10 selected || fail "a drag along the first line copied $(clipboard | head -1)"
# Tab goes round "Копировать", "Папка журнала" and "Закрыть"; Enter on the last closes.
xdotool key Tab Tab Tab Return
wait_for 10 hidden reasons || fail "Tab to \"Закрыть\" and Enter left the reasons open"

# "Обновить апдейтер" while the updater is current asks first, in Russian; "Нет" (Escape) leaves
# everything as it was.
xdotool mousemove $((x + 630)) $((y + 25)) click 1
wait_for 10 shown box || fail "no question before the updater's update"
sleep 0.3
import -window root "${SCREENSHOT_DIR:-/tmp}/updater-question.png"
answer_box Escape
wait_for 10 hidden box || fail "the question stays"
sleep 0.5
kill -0 "$launcher" || fail "\"Нет\" ended the launcher"
[[ ! -e "$work/game/Update.bat" ]] || fail "\"Нет\" started the updater's update"
xdotool mousemove $((x + 778)) $((y + 25)) click 1
wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null" || fail "the close cross did not end the program"

# What an error box tells the player reaches the log too: here a missing version.txt, after which
# the launcher ends without a window.
mv "$work/game/version.txt" "$work/version.txt.kept"
(cd "$work/game" && XDG_STATE_HOME="$work/state" exec "$updater") >"$work/updater6.log" 2>&1 &
launcher=$!
pids+=($launcher)
wait_for 10 shown box || fail "no error box"
grep -q "В папке «$work/game» нет файла version.txt" "$log" || fail "the error box's text is not in the log"
answer_box
wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null" || fail "the launcher did not end without version.txt"
[[ $(visible_windows) == "$bare_screen" ]] || fail "a window stayed without version.txt"
mv "$work/version.txt.kept" "$work/game/version.txt"

# On a screen of GTK scale 2 everything is twice as large and drawn at that resolution: the
# window is 1600 x 1198 with its corners cut, and its buttons answer at their scaled places.
failed_runs=$(grep -c 'итог: Обновление не удалось!' "$log")
(cd "$work/game" && XDG_STATE_HOME="$work/state" GDK_SCALE=2 exec "$updater") >"$work/updater5.log" 2>&1 &
launcher=$!
pids+=($launcher)
wait_for 10 shown main || fail "no scaled window"
sleep 0.5
read -r x y w h < <(place_of main size)
[[ $w == 1600 && $h == 1198 ]] || fail "the scaled window is ${w}x$h"
[[ $(pixel "$x" "$y") == "#000000" ]] || fail "the scaled skin's corner is not cut out"
[[ $(pixel $((x + 800)) $((y + 1170))) != "#000000" ]] || fail "no scaled skin"
import -window root "${SCREENSHOT_DIR:-/tmp}/launcher-window-scale-2.png"
open_options $((x + 2 * 741)) $((y + 2 * 25))
read -r _ _ ow oh < <(place_of options size)
[[ $ow == 440 && $oh == 600 ]] || fail "the scaled options are ${ow}x$oh"
import -window root "${SCREENSHOT_DIR:-/tmp}/options-dialog-scale-2.png"
xdotool key Escape
options_closed "Escape at scale 2"
# Enter plays once the run has shown "ИГРАТЬ": the chooser is twice as large too.
play() { xdotool key Return; sleep 0.5; shown servers; }
wait_for 10 play || fail "Enter did not play at scale 2"
read -r _ _ cw ch < <(place_of servers size)
[[ $cw == 440 && $ch == 600 ]] || fail "the scaled chooser is ${cw}x$ch"
sleep 0.3
import -window root "${SCREENSHOT_DIR:-/tmp}/client-chooser-scale-2.png"
xdotool key Escape
wait_for 10 shown main || fail "Escape did not bring the scaled window back"
sleep 0.3
# The hundred reasons at scale 2, at their end.
scaled_run_failed() { (($(grep -c 'итог: Обновление не удалось!' "$log") > failed_runs)); }
wait_for 60 scaled_run_failed || fail "the scaled run did not fail"
sleep 0.5
xdotool mousemove $((x + 2 * 455)) $((y + 2 * 518)) click 1
wait_for 10 shown reasons || fail "the scaled reasons did not open"
read -r rx ry rw rh < <(place_of reasons size)
[[ $rw == 920 && $rh == 600 ]] || fail "the scaled reasons are ${rw}x$rh"
xdotool key End
scaled_thumb_at_end() { [[ $(pixel $((rx + 2 * 433)) $((ry + 2 * 240))) == "$thumb" ]]; }
wait_for 10 scaled_thumb_at_end || fail "the scaled thumb is not at the end"
import -window root "${SCREENSHOT_DIR:-/tmp}/failure-reasons-end-scale-2.png"
xdotool key Escape
wait_for 10 hidden reasons || fail "Escape left the scaled reasons open"
xdotool mousemove $((x + 2 * 630)) $((y + 2 * 25)) click 1
wait_for 10 shown box || fail "no question at scale 2"
sleep 0.3
import -window root "${SCREENSHOT_DIR:-/tmp}/updater-question-scale-2.png"
answer_box Escape
wait_for 10 hidden box || fail "the scaled question stays"
xdotool mousemove $((x + 2 * 778)) $((y + 2 * 25)) click 1
wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null" || fail "the scaled close cross did not end the program"

echo "launcher window: 1 passed, 0 failed"
