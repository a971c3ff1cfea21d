#!/usr/bin/env bash
# One conversion in the real window on a virtual X server: a copy of the
# program with its template archive and the sample backup in a scratch
# folder; click "选择", type the sample's path into the file dialog, click
# "保存为新数据库", type a target, wait for the tool's box, keep a screenshot,
# close the box and the window; then the saved file must equal the work
# database and read correctly with mdbtools.
# Usage: conversion_window.sh BIN_FOLDER ARTIFACT_FOLDER. Exit 77 = skipped.
set -euo pipefail

bin="$(cd "$1" && pwd)"
mkdir -p "$2"
artifacts="$(cd "$2" && pwd)"
title='数据转换工具'

# shellcheck source=../support/xvfb_session.sh
source "$(dirname "$0")/../support/xvfb_session.sh"
require_commands Xvfb openbox xdotool xprop xwininfo import identify mdb-json
for file in dbconvert Zel.ds sample.lzt; do
  [ -f "$bin/$file" ] || { echo "FAIL: $bin/$file was not built"; exit 1; }
done

begin_session
fail() {
  echo "FAIL: $*"
  [ -f "$artifacts/conversion.log" ] && sed 's/^/  log: /' "$artifacts/conversion.log"
  exit 1
}

mkdir -p "$artifacts" "$work/prog" "$work/backups" "$work/out"
cp "$bin/dbconvert" "$bin/Zel.ds" "$work/prog/"
cp "$bin/sample.lzt" "$work/backups/"

start_xvfb || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
start_openbox "$artifacts/conversion-openbox.log" 15 || fail "openbox did not take the screen"

(cd "$work" && exec env QT_QPA_PLATFORM=xcb "$work/prog/dbconvert" >"$artifacts/conversion.log" 2>&1) &
program_pid=$!
pids+=("$program_pid")

# The program's visible top-level windows whose title is exactly $1.
window_titled() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    if [ "$(xprop -id "$w" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p')" = "$1" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
main=""
find_main() { main="$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1)"; [ -n "$main" ]; }
wait_for 20 find_main || fail "no window of the program appeared"
sleep 0.5

# click X Y: a left click at X, Y of the main window's client area.
click() {
  xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
  xdotool mousemove --window "$main" "$1" "$2" click 1
}
# answer_dialog TITLE TEXT: types TEXT into the file dialog's name field and
# confirms; a second Return confirms when the first only took a completion.
answer_dialog() {
  local dialog=""
  find_dialog() { dialog="$(window_titled "$1")"; }
  wait_for 20 find_dialog "$1" || fail "the dialog '$1' did not appear"
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
  sleep 0.3
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 10 "$2"
  xdotool key Return
  dialog_gone() { ! xwininfo -id "$dialog" 2>/dev/null | grep -q 'IsViewable'; }
  if ! wait_for 3 dialog_gone; then
    xdotool key Return
    wait_for 10 dialog_gone || fail "the dialog '$1' did not take '$2'"
  fi
}

# "选择" (408, 17, 63 x 25): the open dialog; the pick unpacks the database.
click 439 29
answer_dialog '打开' "$work/backups/sample.lzt"
wait_for 20 test -f "$work/prog/info.dll" || fail "the pick unpacked no info.dll"

# "保存为新数据库" (480, 17, 129 x 26): the save dialog, then the conversion.
click 544 30
answer_dialog '另存为' "$work/out/converted"

box=""
find_box() { box="$(window_titled "$title" | grep -vx "$main" || true)"; [ -n "$box" ]; }
wait_for 30 find_box || fail "no message box appeared after the save"
sleep 0.5
shot="$artifacts/conversion-result.png"
import -window root "$shot"
[ "$(identify -format '%k' "$shot")" -gt 16 ] || fail "the screenshot looks blank"
echo "screenshot: $shot"

# The box that follows a delivered file is the success box: the failure box
# and the error box come only when no file was delivered.
saved="$work/out/converted.hvn"
[ -f "$saved" ] || fail "no converted.hvn was saved (the box reports a failure)"
cmp -s "$saved" "$work/prog/Zel.tmp" || fail "the saved file differs from the work database"
for table in jibd banbd daybd gudinbd jieshu kemubd kemujieshu publictimebd teabd timebd renkebd kechenbd; do
  mdb-json "$saved" "$table" >"$work/$table.json" || fail "mdb-json cannot read $table"
done
expect_json() {
  local got
  got="$(cat "$work/$1.json")"
  [ "$got" = "$2" ] || fail "$1 reads
$got
expected
$2"
}
expect_json jibd '{"jiid":1,"jiname":"初一"}
{"jiid":2,"jiname":"初二"}'
expect_json teabd '{"teaid":1,"teaname":"王芳","teaname2":"王","islock":0}
{"teaid":2,"teaname":"李强","teaname2":"李","islock":0}
{"teaid":3,"teaname":"张伟","teaname2":"张","islock":0}
{"teaid":4,"teaname":"刘洋","teaname2":"刘","islock":0}
{"teaid":5,"teaname":"陈静","teaname2":"陈","islock":0}'
expect_json gudinbd '{"gudinid":1,"gudinname":"班会","theDay":5,"theJie":7,"theBan":1}
{"gudinid":2,"gudinname":"班会","theDay":5,"theJie":7,"theBan":2}
{"gudinid":3,"gudinname":"无课","theDay":3,"theJie":7,"theBan":3}
{"gudinid":4,"gudinname":"无课","theDay":3,"theJie":7,"theBan":4}'
[ "$(wc -l <"$work/kechenbd.json")" -eq 11 ] || fail "kechenbd does not hold the 11 timetable rows"
[ "$(wc -l <"$work/renkebd.json")" -eq 14 ] || fail "renkebd does not hold the 14 assignments"

# OK closes the box; the window manager's Alt+F4 closes the window.
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
xdotool key Return
box_gone() { ! xwininfo -id "$box" 2>/dev/null | grep -q 'IsViewable'; }
wait_for 10 box_gone || fail "the box did not close"
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
xdotool key --clearmodifiers alt+F4
program_gone() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_for 20 program_gone || fail "the program did not end after the window was closed"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "exit code $status"
echo "PASS"
