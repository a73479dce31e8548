#!/usr/bin/env bash
# The real launcher window under Xvfb against loopback servers: it updates the game folder, shows
# its skinned shape and the news page (no engine menu; links to other sites go to the browser),
# takes the keyboard, moves when dragged, and closes with its close cross; at GTK scale 2 it is
# twice as large, sharp, and its buttons answer at their scaled places. A second launcher in the
# same folder ends at once and leaves the first one window. Then, without settings, it says so in
# its message box and ends; a client that is not there is said so, and the launcher stays.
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

# Presses Return in the program's message box (the window named by the application title).
answer_box() {
  local box
  box=$(xdotool search --name '^Tolvane Updater$' | head -1)
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  sleep 0.3
  xdotool key Return
}

# Whether a window of that name is shown.
shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null; }
# Clicks the options button at ($1, $2) of the screen and waits for the dialog, sets ox, oy.
open_options() {
  xdotool mousemove "$1" "$2" click 1
  wait_for 10 shown Form1 || fail "no options"
  read -r ox oy < <(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^Form1$' | head -1)" |
    awk -F= '/^X=|^Y=/ {printf "%s ", $2} END {print ""}')
  sleep 0.3
}
# Waits for the options dialog to go; $1 says what was expected to close it.
options_closed() { wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Form1\$' >/dev/null" || fail "$1 left the options open"; }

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

window_shown() { window=$(xdotool search --onlyvisible --name '^FormMain$' | head -1) && [[ -n $window ]]; }
wait_for 20 window_shown || fail "no main window"
read -r x y < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/^X=|^Y=/ {printf "%s ", $2} END {print ""}')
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
cp "$work/progress-1.png" "${SCREENSHOT_DIR:-/tmp}/launcher-progress.png"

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
  wait_for 10 bash -c "xdotool search --onlyvisible --name '^Form2$' >/dev/null" ||
    fail "Enter did not play"
  sleep 0.3
  # shellcheck disable=SC2086 # the keys are words
  xdotool key $keys
  wait_for 10 bash -c "xdotool search --onlyvisible --name '^FormMain$' >/dev/null" ||
    fail "$keys did not bring the main window back"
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
wait_for 10 bash -c "xdotool search --name '^Tolvane Updater$' >/dev/null" || fail "no patch message"
answer_box
wait_for 10 bash -c "! xdotool search --name '^Tolvane Updater$' >/dev/null" || fail "box stays"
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
wait_for 10 bash -c "xdotool search --onlyvisible --name '^Form2$' >/dev/null" || fail "no chooser"
xdotool search --onlyvisible --name '^FormMain$' >/dev/null && fail "the main window stayed visible"
chooser=$(xdotool search --onlyvisible --name '^Form2$' | head -1)
read -r cx cy < <(xdotool getwindowgeometry --shell "$chooser" | awk -F= '/^X=|^Y=/ {printf "%s ", $2} END {print ""}')
import -window root "${SCREENSHOT_DIR:-/tmp}/client-chooser.png"
xdotool mousemove $((cx + 105)) $((cy + 268)) click 1
wait_for 10 bash -c "xdotool search --onlyvisible --name '^FormMain$' >/dev/null" || fail "main window not back"

# The close cross ends the program.
xdotool mousemove $((x2 + 778)) $((y2 + 25)) click 1
wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null" || fail "the close cross did not end the program"
wait "$launcher" || fail "the launcher ended with an error"

# Without settings: the message box, and the end.
rm "$work/game/_settings.ini"
(cd "$work/game" && exec "$updater") >"$work/updater2.log" 2>&1 &
launcher=$!
pids+=($launcher)
wait_for 10 bash -c "xdotool search --name '^Tolvane Updater$' >/dev/null" || fail "no message box"
answer_box
wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null" || fail "the launcher did not end after the message"
xdotool search --name '^FormMain$' >/dev/null 2>&1 && fail "a main window appeared without settings"
# Picking the first server starts its client in its own folder and ends the launcher; while the
# client is not there, the player is told which file is missing and the launcher stays.
mkdir -p "$work/game/client"
printf '[main]\r\nUpdatesUrl=%s\r\nInstalled=1\r\nRunCustom=client\\run.sh\r\n' "$url" \
  >"$work/game/_settings.ini"
(cd "$work/game" && XDG_STATE_HOME="$work/state" exec "$updater") >"$work/updater3.log" 2>&1 &
launcher=$!
pids+=($launcher)
wait_for 10 bash -c "xdotool search --onlyvisible --name '^FormMain$' >/dev/null" || fail "no window"
window=$(xdotool search --onlyvisible --name '^FormMain$' | head -1)
read -r x y < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/^X=|^Y=/ {printf "%s ", $2} END {print ""}')
pick_first_server() {
  xdotool mousemove $((x + 734)) $((y + 534)) click 1
  wait_for 10 bash -c "xdotool search --onlyvisible --name '^Form2$' >/dev/null" || fail "no chooser"
  chooser=$(xdotool search --onlyvisible --name '^Form2$' | head -1)
  read -r cx cy < <(xdotool getwindowgeometry --shell "$chooser" | awk -F= '/^X=|^Y=/ {printf "%s ", $2} END {print ""}')
  xdotool mousemove $((cx + 110)) $((cy + 120)) click 1
}
sleep 0.5  # the run that the start began has shown "ИГРАТЬ"
pick_first_server
wait_for 10 bash -c "xdotool search --name '^Tolvane Updater$' >/dev/null" || fail "no box for a missing client"
grep -q "Не удалось запустить игру «$work/game/client/run.sh»: файл не найден" "$log" ||
  fail "the missing client is not in the log"
import -window root "${SCREENSHOT_DIR:-/tmp}/client-not-started.png"
answer_box
wait_for 10 bash -c "xdotool search --onlyvisible --name '^FormMain$' >/dev/null" ||
  fail "the main window did not come back after a client that did not start"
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
window=$(xdotool search --onlyvisible --name '^FormMain$' | head -1)
read -r x y < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/^X=|^Y=/ {printf "%s ", $2} END {print ""}')
sleep 0.5
[[ $(pixel $((x + 734)) $((y + 534))) != "#000000" ]] || fail "no play button after the failed run"
import -window root "${SCREENSHOT_DIR:-/tmp}/failed-run.png"
xdotool mousemove $((x + 455)) $((y + 518)) click 1
wait_for 10 bash -c "xdotool search --onlyvisible --name '^FailureReasons$' >/dev/null" ||
  fail "the reasons did not open"
reasons=$(xdotool search --onlyvisible --name '^FailureReasons$' | head -1)
read -r rx ry < <(xdotool getwindowgeometry --shell "$reasons" | awk -F= '/^X=|^Y=/ {printf "%s ", $2} END {print ""}')
sleep 0.3
import -window root "${SCREENSHOT_DIR:-/tmp}/failure-reasons.png"
# The reason's text is drawn in light letters on the dark plate.
light=$(import -window root -crop "416x60+$((rx + 22))+$((ry + 48))" -format '%[fx:maxima.r]' info:)
[[ $light == 1 || $light > 0.8 ]] || fail "no reason text in the window ($light)"
xdotool mousemove $((rx + 300)) $((ry + 268)) click 1
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^FailureReasons$' >/dev/null" ||
  fail "the reasons stayed open"
xdotool mousemove $((x + 778)) $((y + 25)) click 1
wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null" || fail "the close cross did not end the program"

# What an error box tells the player reaches the log too: here a missing version.txt, after which
# the launcher ends without a window.
mv "$work/game/version.txt" "$work/version.txt.kept"
(cd "$work/game" && XDG_STATE_HOME="$work/state" exec "$updater") >"$work/updater6.log" 2>&1 &
launcher=$!
pids+=($launcher)
wait_for 10 bash -c "xdotool search --name '^Tolvane Updater$' >/dev/null" || fail "no error box"
grep -q "В папке «$work/game» нет файла version.txt" "$log" || fail "the error box's text is not in the log"
answer_box
wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null" || fail "the launcher did not end without version.txt"
[[ $(visible_windows) == "$bare_screen" ]] || fail "a window stayed without version.txt"
mv "$work/version.txt.kept" "$work/game/version.txt"

# On a screen of GTK scale 2 everything is twice as large and drawn at that resolution: the
# window is 1600 x 1198 with its corners cut, and its buttons answer at their scaled places.
(cd "$work/game" && GDK_SCALE=2 exec "$updater") >"$work/updater5.log" 2>&1 &
launcher=$!
pids+=($launcher)
wait_for 10 bash -c "xdotool search --onlyvisible --name '^FormMain$' >/dev/null" || fail "no scaled window"
window=$(xdotool search --onlyvisible --name '^FormMain$' | head -1)
sleep 0.5
read -r x y w h < <(xdotool getwindowgeometry --shell "$window" |
  awk -F= '/^X=|^Y=|^WIDTH=|^HEIGHT=/ {printf "%s ", $2} END {print ""}')
[[ $w == 1600 && $h == 1198 ]] || fail "the scaled window is ${w}x$h"
[[ $(pixel "$x" "$y") == "#000000" ]] || fail "the scaled skin's corner is not cut out"
[[ $(pixel $((x + 800)) $((y + 1170))) != "#000000" ]] || fail "no scaled skin"
import -window root "${SCREENSHOT_DIR:-/tmp}/launcher-window-scale-2.png"
open_options $((x + 2 * 741)) $((y + 2 * 25))
read -r ow oh < <(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^Form1$' | head -1)" |
  awk -F= '/^WIDTH=|^HEIGHT=/ {printf "%s ", $2} END {print ""}')
[[ $ow == 440 && $oh == 600 ]] || fail "the scaled options are ${ow}x$oh"
import -window root "${SCREENSHOT_DIR:-/tmp}/options-dialog-scale-2.png"
xdotool key Escape
options_closed "Escape at scale 2"
# Enter plays once the run has shown "ИГРАТЬ": the chooser is twice as large too.
wait_for 10 bash -c "xdotool key Return; sleep 0.5; xdotool search --onlyvisible --name '^Form2\$' >/dev/null" ||
  fail "Enter did not play at scale 2"
read -r cw ch < <(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^Form2$' | head -1)" |
  awk -F= '/^WIDTH=|^HEIGHT=/ {printf "%s ", $2} END {print ""}')
[[ $cw == 440 && $ch == 600 ]] || fail "the scaled chooser is ${cw}x$ch"
sleep 0.3
import -window root "${SCREENSHOT_DIR:-/tmp}/client-chooser-scale-2.png"
xdotool key Escape
wait_for 10 bash -c "xdotool search --onlyvisible --name '^FormMain$' >/dev/null" ||
  fail "Escape did not bring the scaled window back"
sleep 0.3
xdotool mousemove $((x + 2 * 778)) $((y + 2 * 25)) click 1
wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null" || fail "the scaled close cross did not end the program"

echo "launcher window: 1 passed, 0 failed"
