# shellcheck shell=bash
# Sourced by the tests that drive the real program on a virtual X server with
# a window manager: the commands they need, a scratch folder and the
# processes to stop at exit, bounded waits, and the server and openbox.

# require_commands NAME...: exits 77 (skipped) when one is not installed.
require_commands() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

# begin_session: a scratch folder $work, and $pids, the background processes
# that are killed (and $work removed) when the script exits.
begin_session() {
  export LC_ALL=C.UTF-8
  work="$(mktemp -d)"
  pids=()
  trap end_session EXIT
}
end_session() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# wait_for SECONDS COMMAND...: retries COMMAND every 0.1 s.
wait_for() {
  local tries=$(($1 * 10))
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# start_xvfb: the server picks a free display and writes its number once it
# accepts clients; DISPLAY is set to it. Fails after 15 s (log: $work/xvfb.log).
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_for 15 test -s "$work/display" || return 1
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
}

# start_openbox LOG SECONDS: fails when openbox has not taken the screen in time.
start_openbox() {
  openbox --sm-disable >"$1" 2>&1 &
  pids+=($!)
  wait_for "$2" wm_ready
}
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
