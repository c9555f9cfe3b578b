#!/usr/bin/env bash
# A close request while no run is in progress ends the program with exit
# code 0, before any run as after one.
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

readonly FROZEN='2026-12-18 16:17:18'
readonly TIME=16:17:18.000

no_run() { :; }
one_finished_run() { click_run_button && expect_picture "$TIME" 0 finished-run; }

start_display

# name                 what happens before the close request
cases=(
  "before-any-run      no_run"
  "after-a-run         one_finished_run"
)
for case in "${cases[@]}"; do
  read -r name before <<<"$case"
  echo "== $name"
  start_app "$FROZEN"
  "$before"
  close_app
done
