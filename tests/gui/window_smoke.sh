#!/usr/bin/env bash
# The real program on a virtual X server with a window manager: start a copy
# in a scratch folder (with arguments, which it ignores), find its window,
# check its title and size, keep a screenshot, close it through the window
# manager, and check that it exited with 0 and left its folder as it was.
# Usage: window_smoke.sh PROGRAM ARTIFACT_FOLDER. Exit 77 = skipped.
set -euo pipefail

program="$1"
artifacts="$2"
expected_title='蓝隼日程数据库转换工具（老版本→新版本） 1.0 版'

# shellcheck source=../support/xvfb_session.sh
source "$(dirname "$0")/../support/xvfb_session.sh"
require_commands Xvfb openbox xdotool xprop xwininfo import identify

begin_session
fail() {
  echo "FAIL: $*"
  exit 1
}

mkdir -p "$artifacts" "$work/prog" "$work/cwd"
cp "$program" "$work/prog/dbconvert"
# Work files of an earlier run lie beside the program: starting and closing
# must neither touch nor remove them, nor add any file.
printf 'old database' >"$work/prog/info.dll"
printf 'template archive' >"$work/prog/Zel.ds"
printf 'work database' >"$work/prog/Zel.tmp"
folder_state() {
  (cd "$work/prog" && find . -printf '%p %y %s %T@ %m\n' | sort && sha256sum info.dll Zel.ds Zel.tmp)
}
before="$(folder_state)"

start_xvfb || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
start_openbox "$artifacts/openbox.log" 30 || fail "openbox did not take the screen: $(cat "$artifacts/openbox.log")"

# "-platform offscreen" would hide the window if the program passed its
# command line to the toolkit.
(cd "$work/cwd" && exec env QT_QPA_PLATFORM=xcb "$work/prog/dbconvert" -platform offscreen --help backup.lzt \
  >"$artifacts/dbconvert.log" 2>&1) &
program_pid=$!
pids+=("$program_pid")

window=""
find_window() {
  window="$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1)"
  [ -n "$window" ]
}
wait_for 20 find_window || fail "no window of the program appeared"

title="$(xprop -id "$window" -notype _NET_WM_NAME | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p')"
[ "$title" = "$expected_title" ] || fail "title is '$title', expected '$expected_title'"

geometry="$(xwininfo -id "$window")"
value() { sed -n "s/^ *$1: *//p" <<<"$geometry"; }
x="$(value 'Absolute upper-left X')"
y="$(value 'Absolute upper-left Y')"
width="$(value Width)"
height="$(value Height)"
[ "$width" = 621 ] && [ "$height" = 62 ] || fail "client area is ${width}x${height}, expected 621x62"
xprop -id "$window" WM_NORMAL_HINTS | grep -q 'minimum size: 621 by 62' || fail "window is not of fixed size"
xprop -id "$window" WM_NORMAL_HINTS | grep -q 'maximum size: 621 by 62' || fail "window is not of fixed size"
# Centred on the 1024 x 768 desktop.
[ $((2 * x + width - 1024)) -ge -4 ] && [ $((2 * x + width - 1024)) -le 4 ] || fail "not centred: x=$x"
[ $((2 * y + height - 768)) -ge -4 ] && [ $((2 * y + height - 768)) -le 4 ] || fail "not centred: y=$y"

# The window with its frame, once it has been painted.
sleep 1
read -r left right top bottom < <(xprop -id "$window" -notype _NET_FRAME_EXTENTS |
  sed -n 's/^_NET_FRAME_EXTENTS = //p' | tr ',' ' ')
shot="$artifacts/dbconvert-window.png"
timeout 30 import -window root -crop "$((width + left + right))x$((height + top + bottom))+$((x - left))+$((y - top))" \
  +repage "$shot"
colours="$(identify -format '%k' "$shot")"
[ "$colours" -gt 16 ] || fail "the screenshot looks blank ($colours colours)"
echo "screenshot: $shot"

# Alt+F4 is the window manager's close binding: it asks the window to close.
timeout 20 xdotool windowactivate --sync "$window" || fail "the window manager did not activate the window"
xdotool key --clearmodifiers alt+F4
program_running() { kill -0 "$program_pid" 2>/dev/null; }
program_gone() { ! program_running; }
wait_for 20 program_gone || fail "the program did not end after the window was closed"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "exit code $status (log: $(cat "$artifacts/dbconvert.log"))"

after="$(folder_state)"
[ "$before" = "$after" ] || fail "the program folder changed:
$(diff <(echo "$before") <(echo "$after") || true)"
[ -z "$(ls -A "$work/cwd")" ] || fail "the program wrote into its current folder: $(ls -A "$work/cwd")"
echo "PASS"
