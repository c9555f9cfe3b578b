#!/usr/bin/env bash
# A close request that arrives while a run is drawing lets the run finish:
# the window goes away only once it shows the whole picture, and the program
# then ends with exit code 0.
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

run_by_mouse() { click_run_button; }
next_by_down_arrow() { focus_preset_field && xdotool key Down; }

start_display

# name                frozen clock (UTC)        preset  how the run is started
cases=(
  "run-button         2026-12-18T09:10:11.000  0       run_by_mouse"
  "preset-change      2026-12-18T21:22:23.750  1       next_by_down_arrow"
)
for case in "${cases[@]}"; do
  read -r name clock preset start <<<"$case"
  echo "== $name"
  start_app "${clock/T/ }"
  # The probe keeps the window's last contents, waits for the run to start,
  # sends the close request and checks what the window showed at its end.
  # Each case has a log of its own: the probe starts in the background, and
  # the wait must not read an earlier case's "ready".
  log="$WORK/close-$name.log"
  "$PROBE" close-during-run --window-id "$WINDOW" --time "${clock#*T}" --preset "$preset" --name "$name" \
    >"$log" 2>&1 &
  probe_pid=$!
  wait_until 20 grep -q '^ready$' "$log" || { cat "$log"; fail "$name: the probe is not ready"; }
  "$start"
  probe_status=0
  wait "$probe_pid" || probe_status=$?
  cat "$log"
  [ "$probe_status" -eq 0 ] || fail "$name: the window did not go away with the finished picture"
  wait_for_exit
  [ "$APP_STATUS" -eq 0 ] || fail "$name: the program ended with exit code $APP_STATUS"
done
