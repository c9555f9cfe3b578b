# Shared by the e2e test scripts, which source it with their own arguments:
#   source common.sh CA3 PROBE
# A private X server, the program under a frozen clock, real input through
# xdotool, and checks of the picture on the screen through the probe.

set -euo pipefail

CA3=$1
PROBE=$2
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly CA3 PROBE E2E_DIR
readonly SKIP_CODE=77
readonly TITLE='^ Cellular Automata - One Dimensional with 3 States$'

# shellcheck source=SCRIPTDIR/../xwindow/xvfb.sh
source "$E2E_DIR/../xwindow/xvfb.sh"
require_tools Xvfb xdotool
# The library of faketime, preloaded into the program by hand: the faketime
# command would keep a semaphore named after its process id, which a killed
# run leaves behind for a later process of the same id to trip over.
FAKETIME_LIBRARY=""
for candidate in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 \
  /usr/local/lib/faketime/libfaketime.so.1; do
  if [ -e "$candidate" ]; then
    FAKETIME_LIBRARY=$candidate
    break
  fi
done
if [ -z "$FAKETIME_LIBRARY" ]; then
  echo "SKIP: faketime is not installed (scripts/install-deps installs it)"
  exit "$SKIP_CODE"
fi
readonly FAKETIME_LIBRARY

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ca3-e2e.XXXXXX")
APP_PID=""
WINDOW=""
APP_STATUS=""

# Pictures saved by a failed comparison land in the working directory.
rm -f -- ./*-actual.png ./*-expected.png ./screen-at-failure.png

process_gone() {
  ! kill -0 "$1" 2>/dev/null
}

# stop_app: ends the program if it still runs.
stop_app() {
  if [ -n "$APP_PID" ]; then
    kill "$APP_PID" 2>/dev/null || true
    wait_until 5 app_gone || kill -KILL "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
    APP_PID=""
  fi
}

cleanup() {
  local status=$?
  stop_app
  finish "$status"
}
trap_exit cleanup

fail() {
  echo "FAIL: $*"
  if [ -n "$XVFB_PID" ] &&
    "$PROBE" grab --window-id root --w 1280 --h 1024 --out screen-at-failure.png 2>/dev/null; then
    echo "the screen is saved in $(pwd)/screen-at-failure.png"
  fi
  if [ -s "$WORK/app.log" ]; then
    echo "--- the program's output:"
    cat "$WORK/app.log"
  fi
  exit 1
}

# start_app 'YYYY-MM-DD HH:MM:SS[.mmm]': starts the program with its clock
# frozen at that UTC time, waits for its window to show a blank picture, and
# gives the window the keyboard focus. Sets WINDOW.
start_app() {
  mkdir -p "$WORK/runtime" && chmod 700 "$WORK/runtime"
  # An absolute FAKETIME freezes the clock at that time; the monotonic clock
  # is left alone so that the toolkit's timers still run. In a sanitizer
  # build the faketime library is loaded ahead of the sanitizer's, and what
  # Qt's dependencies keep to the end is no leak.
  TZ=UTC FAKETIME="$1" FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD="$FAKETIME_LIBRARY" \
    QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/runtime" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$E2E_DIR/../lsan.supp:print_suppressions=0}" \
    "$CA3" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  WINDOW=""
  wait_until 30 find_window || fail "the window never appeared"
  "$PROBE" wait-blank --window-id "$WINDOW" || fail "the window never painted itself"
  xdotool windowfocus --sync "$WINDOW"
}

# find_window: sets WINDOW to the program's main window once it is on the
# screen; gives up at once if the program has ended.
find_window() {
  app_gone && fail "the program ended before its window appeared"
  WINDOW=$(xdotool search --onlyvisible --name "$TITLE" | head -n 1) && [ -n "$WINDOW" ]
}

app_gone() {
  process_gone "$APP_PID"
}

# wait_for_exit: waits for the program to end and sets APP_STATUS to its exit code.
wait_for_exit() {
  wait_until 30 app_gone || fail "the program did not end"
  APP_STATUS=0
  wait "$APP_PID" || APP_STATUS=$?
  APP_PID=""
}

# close_app: asks the window to close, as a window manager would, and checks
# that the program then ends with exit code 0.
close_app() {
  "$PROBE" close --window-id "$WINDOW"
  wait_for_exit
  [ "$APP_STATUS" -eq 0 ] || fail "the program ended with exit code $APP_STATUS after a close request"
}

# click X Y: a real left click at client coordinates of the window.
click() {
  xdotool mousemove --window "$WINDOW" "$1" "$2" click 1
}

click_run_button() {
  click 583 76  # the middle of ButtonRun, 528,64 110x25
}

# find_popup: sets POPUP to the program's other visible window, the open list.
find_popup() {
  POPUP=$(xdotool search --onlyvisible --class '^ca3$' | grep -vx "$WINDOW" | head -n 1) && [ -n "$POPUP" ]
}

# pick_preset_by_mouse N: opens the preset list with the arrow of the field
# and clicks its item N (items are 16 pixels high, below a 1 pixel frame).
pick_preset_by_mouse() {
  click 628 196  # the arrow at the right end of ComboBox1, 528,184 110x24
  wait_until 20 find_popup || fail "the preset list did not open"
  xdotool mousemove --window "$POPUP" 55 $((1 + 16 * $1 + 8)) click 1
}

# Keyboard focus from the Run button to the preset field, its text selected.
focus_preset_field() {
  xdotool key Tab Tab
}

# stain: paints over the picture on the screen behind the program's back, so
# that a later match can only come from the program drawing it anew.
stain() {
  "$PROBE" stain --window-id "$WINDOW" || fail "cannot paint over the picture"
}

# expect_picture HH:MM:SS.mmm PRESET NAME: waits until the window shows the
# engine's picture for that clock and preset.
expect_picture() {
  "$PROBE" compare --window-id "$WINDOW" --time "$1" --preset "$2" --name "$3" ||
    fail "$3: not the picture for $1 under preset $2 (pictures saved in $(pwd))"
}
