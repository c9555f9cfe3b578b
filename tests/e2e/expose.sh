#!/usr/bin/env bash
# A window laid over part of the picture and taken away again leaves the
# picture whole, whether it goes while the program is idle or in a run.
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

readonly FROZEN='2026-12-18 04:05:06'
readonly TIME=04:05:06.000

start_display
start_app "$FROZEN"
click_run_button
expect_picture "$TIME" 0 first-run

# name               cover: x y w h (client)
idle_cases=(
  "idle-middle       100 120 200 250"
  "idle-across-edge  400 300 251 201"
  "idle-everything   0 0 651 501"
)
for case in "${idle_cases[@]}"; do
  read -r name x y w h <<<"$case"
  echo "== $name"
  "$PROBE" cover --window-id "$WINDOW" --x "$x" --y "$y" --w "$w" --h "$h" || fail "$name: cannot cover"
  expect_picture "$TIME" 0 "$name"
done

echo "== during-run"
# The left half is covered before the run and uncovered once row 250 has been
# drawn in the right half.
stain
"$PROBE" cover --window-id "$WINDOW" --x 0 --y 0 --w 250 --h 501 --until-row 250 >"$WORK/cover.log" &
cover_pid=$!
wait_until 20 grep -q '^covered$' "$WORK/cover.log" || fail "during-run: the cover never showed"
click_run_button
cover_status=0
wait "$cover_pid" || cover_status=$?
cat "$WORK/cover.log"
[ "$cover_status" -eq 0 ] || fail "during-run: the cover could not be taken away in the run"
grep -q 'not drawn yet' "$WORK/cover.log" || fail "during-run: the run was over before the cover went"
expect_picture "$TIME" 0 during-run

close_app
