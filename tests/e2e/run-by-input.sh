#!/usr/bin/env bash
# A run started by the mouse or the keyboard paints the engine's picture for
# the time of day at its start, under the first preset. The three runs happen
# at different real times; that all of them show the picture of the frozen
# time shows that the program's clock really is frozen.
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

readonly FROZEN='2026-12-18 12:34:56.250'
readonly TIME=12:34:56.250

run_by_mouse() { click_run_button; }
run_by_return() { xdotool key Return; }
run_by_space() { xdotool key space; }

start_display
start_app "$FROZEN"

# With no window manager the client area is exactly where the form puts it.
geometry=$(xdotool getwindowgeometry --shell "$WINDOW" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ')
[ "$geometry" = "X=218 Y=156 WIDTH=651 HEIGHT=501 " ] || fail "the window's client area is $geometry"

# name               how the run is started
cases=(
  "mouse-click-on-run run_by_mouse"
  "return-on-run      run_by_return"
  "space-on-run       run_by_space"
)
for case in "${cases[@]}"; do
  read -r name start <<<"$case"
  echo "== $name"
  stain
  "$start"
  expect_picture "$TIME" 0 "$name"
done

close_app
