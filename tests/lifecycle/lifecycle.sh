#!/usr/bin/env bash
# A close request in every phase of the program, and what a run leaves behind.
#
#   lifecycle.sh CASE PROGRAM WATCH PROBE
#
# Runs PROGRAM (the lifecycle variant of ca3, whose clock CA3_TEST_CLOCK sets,
# or ca3 itself) in a private X server, drives it with xdotool into the phase
# of CASE, sends its window the close request a window manager sends, and
# requires that the program then ends by itself with exit code 0, with nothing
# on stderr from a sanitizer, and that its window showed the expected picture
# when it went away: a close during a run lets the run draw all its rows.
set -euo pipefail

CASE=$1
PROGRAM=$2
WATCH=$3
PROBE=$4
readonly CASE PROGRAM WATCH PROBE
readonly SKIP_CODE=77
readonly TITLE='^ Cellular Automata - One Dimensional with 3 States$'
readonly TIME=09:41:07.250  # what the fixed and the held clock read
readonly PRESET=0           # the preset the window starts with
BOX_TITLE="^$(basename "$PROGRAM")\$"  # the error box is titled with the application name
readonly BOX_TITLE

# require_tools, wait_until, start_display (sets DISPLAY), trap_exit, finish
# shellcheck source=SCRIPTDIR/../xwindow/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../xwindow/xvfb.sh"
require_tools Xvfb xdotool

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ca3-lifecycle.XXXXXX")
APP_PID=""
KEEP_PID=""
STOP_PID=""
WINDOW=""

cleanup() {
  local status=$?
  local pid
  for pid in "$STOP_PID" "$KEEP_PID" "$APP_PID"; do
    if [ -n "$pid" ]; then
      kill -CONT "$pid" 2>/dev/null || true  # a stopped program takes SIGTERM only once continued
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  finish "$status"
}
trap_exit cleanup

fail() {
  echo "FAIL: $CASE: $*"
  local log
  for log in app.out app.err keep.log; do
    if [ -s "$WORK/$log" ]; then
      echo "--- $log:"
      cat "$WORK/$log"
    fi
  done
  exit 1
}

# start_program CLOCK: starts the program with CA3_TEST_CLOCK=CLOCK, waits for
# its window to show a blank picture, gives it the keyboard focus and starts
# keeping the window's contents beyond its end. Sets WINDOW.
start_program() {
  mkdir -m 700 "$WORK/runtime"
  CA3_TEST_CLOCK=$1 QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/runtime" \
    "$PROGRAM" >"$WORK/app.out" 2>"$WORK/app.err" &
  APP_PID=$!
  WINDOW=$(timeout 20 xdotool search --sync --onlyvisible --name "$TITLE") || fail "the window never appeared"
  "$PROBE" wait-blank --window-id "$WINDOW" >/dev/null || fail "the window never painted itself"
  xdotool windowfocus --sync "$WINDOW"
  "$WATCH" keep --window-id "$WINDOW" --out "$WORK/last.png" "${keep_expectation[@]}" >"$WORK/keep.log" 2>&1 &
  KEEP_PID=$!
  wait_until 20 grep -q '^ready$' "$WORK/keep.log" || fail "the watch is not ready"
}

program_gone() {
  ! kill -0 "$APP_PID" 2>/dev/null
}

# clock_told PATTERN: whether the clock has told a line matching PATTERN.
clock_told() {
  grep -q "^clock: $1\$" "$WORK/app.out"
}

# readings [DEPTH]: how often the clock was read, at run depth DEPTH or at any.
readings() {
  grep -Ec "^clock: (read|held|fails) at run depth ${1:-[0-9]+}\$" "$WORK/app.out" || true
}

click_run_button() {
  # No --sync: with the pointer already there it would wait for a motion that never comes.
  xdotool mousemove --window "$WINDOW" 583 76 click 1  # the middle of ButtonRun, 528,64 110x25
}

press_enter() {
  xdotool key Return  # to the window with the focus, the main window, where the Run button has it
}

# start_run_and_pause START: starts a run with START and, once the run has
# drawn its first row, stops the program, so that what is sent to it next is
# taken in the middle of the run. The watch is ready before the run starts.
start_run_and_pause() {
  "$WATCH" stop-at-row --window-id "$WINDOW" --row 0 --pid "$APP_PID" >"$WORK/stop.log" 2>&1 &
  STOP_PID=$!
  wait_until 20 grep -q '^watching$' "$WORK/stop.log" || fail "the watch is not watching: $(cat "$WORK/stop.log")"
  "$1"
  local status=0
  wait "$STOP_PID" || status=$?
  STOP_PID=""
  [ "$status" -eq 0 ] || fail "no run started: $(cat "$WORK/stop.log")"
  tail -n 1 "$WORK/stop.log"
  grep -q '^stopped, row .* not drawn$' "$WORK/stop.log" ||
    fail "the run was over before the program was stopped: $(tail -n 1 "$WORK/stop.log")"
}

resume() {
  kill -CONT "$APP_PID"
}

close_request() {
  "$WATCH" close --window-id "$WINDOW" || fail "cannot send the close request"
}

# wait_for_box: waits for the error box, checks that it is the modal box of
# the main window and gives it the keyboard focus. Sets BOX.
wait_for_box() {
  BOX=$(timeout 20 xdotool search --sync --onlyvisible --name "$BOX_TITLE") || fail "no error box appeared"
  "$WATCH" check-box --window-id "$BOX" --owner "$WINDOW" || fail "not the modal box of the main window"
  xdotool windowfocus --sync "$BOX"
}

box_gone() {
  ! xdotool search --onlyvisible --name "$BOX_TITLE" >/dev/null 2>&1
}

# Return to the box, through the keyboard: `xdotool key --window` would send
# the key release to a box that closed on the press and, failing, leave the
# key held down, repeating.
dismiss_box_with_return() {
  [ "$(xdotool getwindowfocus)" -eq "$BOX" ] || fail "the error box does not have the keyboard focus"
  xdotool key Return
  wait_until 20 box_gone || fail "Return did not close the error box"
}

# What happens in each case, the close request included.

close_idle() {
  close_request
}

# The clock keeps the run in its reset until the gate file exists; the close
# request is sent meanwhile.
close_while_resetting() {
  click_run_button
  wait_until 20 clock_told 'held at run depth 1' || fail "no run started"
  close_request
  ! clock_told 'released at .*' || fail "the reset was over before the close request was sent"
  touch "$WORK/gate"
}

close_while_drawing() {
  start_run_and_pause click_run_button
  close_request
  resume
}

# nested_runs START COUNT: COUNT more runs started with START while the first
# draws, then the close request; the program takes them in that order.
nested_runs() {
  local start=$1 count=$2 i
  start_run_and_pause click_run_button
  for ((i = 0; i < count; i++)); do
    "$start"
  done
  close_request
  resume
  local deepest=$((count + 1 < 16 ? count + 1 : 16))  # runs nest 16 deep at most
  wait_until 20 clock_told "read at run depth $deepest" || fail "the runs did not nest"
}
close_during_nested_clicks() { nested_runs click_run_button 3; }
close_during_nested_enter() { nested_runs press_enter 3; }

# More starts than runs nest: those beyond the bound restart the innermost run.
close_beyond_nesting_bound() {
  nested_runs press_enter 24
  wait_until 20 restarted_at_bound || fail "no start beyond the bound restarted the innermost run"
}
restarted_at_bound() {
  [ "$(readings 16)" -ge 2 ]
}

close_while_error_box() {
  click_run_button
  wait_for_box
  close_request
  dismiss_box_with_return
}

close_after_errors() {
  local i
  for i in 1 2; do
    click_run_button
    wait_for_box
    dismiss_box_with_return
  done
  close_request
}

# One run that draws to its end, then the close request.
close_after_a_run() {
  click_run_button
  "$WATCH" wait-row --window-id "$WINDOW" --row 500 --timeout 120 || fail "the run never reached its last row"
  close_request
}

# name               clock                       what happens                 picture at the end  clock readings
cases=(
  "idle              fixed~$TIME                 close_idle                   blank               0"
  "resetting         held~$TIME~GATE             close_while_resetting        finished            1"
  "drawing           fixed~$TIME                 close_while_drawing          finished            1"
  "nested-clicks     fixed~$TIME                 close_during_nested_clicks   finished            4"
  "nested-enter      fixed~$TIME                 close_during_nested_enter    finished            4"
  "beyond-bound      fixed~$TIME                 close_beyond_nesting_bound   finished            any"
  "error-box         throw                       close_while_error_box        blank               1"
  "after-errors      throw                       close_after_errors           blank               2"
  "after-a-run       fixed~$TIME                 close_after_a_run            finished            1"
  "leak-after-a-run  real                        close_after_a_run            drawn               any"
)

row=""
for candidate in "${cases[@]}"; do
  read -r name _ <<<"$candidate"
  [ "$name" = "$CASE" ] && row=$candidate
done
[ -n "$row" ] || { echo "lifecycle.sh: no case named $CASE"; exit 2; }
read -r _ clock scenario picture expected_readings <<<"$row"
clock=${clock//\~/ }
clock=${clock/GATE/$WORK/gate}
[ "$clock" = real ] && clock=""

start_display
case "$picture" in
  blank) FINAL_PICTURE=blank ;;
  drawn) FINAL_PICTURE="" ;;
  finished)
    FINAL_PICTURE="$WORK/finished.png"
    "$PROBE" expect --time "$TIME" --preset "$PRESET" --out "$FINAL_PICTURE" || fail "the probe cannot draw the picture"
    ;;
esac
if [ -z "$FINAL_PICTURE" ]; then
  keep_expectation=()
else
  keep_expectation=(--expect "$FINAL_PICTURE")
fi
readonly FINAL_PICTURE

echo "== $CASE"
start_program "$clock"
"$scenario"

wait_until 30 program_gone || fail "the program did not end after the close request"
status=0
wait "$APP_PID" || status=$?
APP_PID=""
[ "$status" -eq 0 ] || fail "the program ended with exit code $status"

keep_status=0
wait "$KEEP_PID" || keep_status=$?
KEEP_PID=""
cat "$WORK/keep.log"
[ "$keep_status" -eq 0 ] || fail "the window did not go away showing the expected picture"

if grep -Eq 'Sanitizer|runtime error:' "$WORK/app.err"; then
  fail "a sanitizer reported on stderr"
fi
if [ "$expected_readings" != any ] && [ "$(readings)" -ne "$expected_readings" ]; then
  fail "the clock was read $(readings) times, not $expected_readings"
fi
echo "PASS: $CASE"
