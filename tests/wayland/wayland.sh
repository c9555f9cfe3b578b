#!/usr/bin/env bash
# ca3 as a native Wayland client of a headless weston: it puts its window on
# screen under the app id of its desktop entry, and a close from the
# compositor ends it with exit code 0.
#
#   wayland.sh CA3 COMPOSITOR_PROBE APP_ID
set -euo pipefail

program=$1
probe=$(realpath "$2") # weston looks for a relative module in its own folder
app_id=$3
wait_seconds=30 # a bound for a hung start or close, not a speed check

fail() {
  echo "wayland: $*" >&2
  exit 1
}

command -v weston >/dev/null 2>&1 || fail "weston not found (scripts/install-deps installs it)"

work=$(mktemp -d /tmp/ca3-wayland.XXXXXX)
chmod 700 "$work"
weston_pid=""
ca3_pid=""
# shellcheck disable=SC2317  # called through the trap
cleanup() {
  for pid in $ca3_pid $weston_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

show_logs() {
  for log in probe.log weston.log ca3.log; do
    echo "--- $log"
    cat "$work/$log" 2>/dev/null || true
  done >&2
}

# Waits until the probe has written a line matching a pattern.
wait_for_line() {
  local pattern=$1 tries=$((wait_seconds * 10))
  while ! grep -qE "$pattern" "$work/probe.log" 2>/dev/null; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ] || ! kill -0 "$weston_pid" 2>/dev/null; then
      show_logs
      fail "no line '$pattern' from the compositor"
    fi
    sleep 0.1
  done
}

export XDG_RUNTIME_DIR=$work
socket=ca3-wayland
CA3_COMPOSITOR_PROBE_LOG=$work/probe.log \
  weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config \
  --modules="$probe" --log="$work/weston.log" >"$work/weston.out" 2>&1 &
weston_pid=$!
tries=$((wait_seconds * 10))
until [ -S "$work/$socket" ] && [ -e "$work/probe.log" ]; do
  tries=$((tries - 1))
  if [ "$tries" -le 0 ] || ! kill -0 "$weston_pid" 2>/dev/null; then
    cat "$work/weston.out" "$work/weston.log" >&2 2>/dev/null || true
    fail "weston did not start"
  fi
  sleep 0.1
done

env -u DISPLAY -u WAYLAND_SOCKET QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" \
  "$program" >"$work/ca3.log" 2>&1 &
ca3_pid=$!

wait_for_line "^mapped "
if ! grep -qx "mapped $ca3_pid $app_id" "$work/probe.log"; then
  show_logs
  fail "the window of ca3 (pid $ca3_pid) is not on screen with app id $app_id"
fi
echo "wayland: ca3's window is on screen, app id $app_id"

kill -USR1 "$weston_pid"
wait_for_line "^close $ca3_pid "
tries=$((wait_seconds * 10))
while kill -0 "$ca3_pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
  tries=$((tries - 1))
  sleep 0.1
done
if kill -0 "$ca3_pid" 2>/dev/null; then
  show_logs
  # Where it sits, thread by thread, for the report.
  for task in /proc/"$ca3_pid"/task/*; do
    echo "thread ${task##*/}: $(tr '\0' ' ' <"$task/comm") state $(cut -d' ' -f3 "$task/stat") in $(cat "$task/wchan")"
  done >&2
  fail "ca3 still runs ${wait_seconds} s after the compositor's close"
fi
status=0
wait "$ca3_pid" || status=$?
ca3_pid=""
if [ "$status" -ne 0 ]; then
  show_logs
  fail "ca3 ended with exit status $status after the compositor's close, not 0"
fi
echo "wayland: the compositor's close ended ca3 with exit code 0"
