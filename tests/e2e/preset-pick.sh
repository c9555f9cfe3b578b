#!/usr/bin/env bash
# Choosing a preset, with the mouse from the list or with the keyboard in the
# field, starts a run that paints the engine's picture under that preset
# (-1: no item chosen).
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

pick_gravel_by_mouse() { pick_preset_by_mouse 2; }
pick_elevators_by_mouse() { pick_preset_by_mouse 12; }
# " s" still names the first item; " se" completes to " Sex"; " sex" stays on it.
type_sex() { focus_preset_field && xdotool type ' sex'; }
next_by_down_arrow() { focus_preset_field && xdotool key Down; }
# Erasing the text leaves no item chosen, and a run under no rule.
erase_by_backspace() { focus_preset_field && xdotool key BackSpace; }

start_display

# name                 frozen clock (UTC)         preset  how it is chosen
cases=(
  "gravel-by-mouse     2026-12-18T23:59:59.500   2       pick_gravel_by_mouse"
  "elevators-by-mouse  2026-12-18T00:00:00.000   12      pick_elevators_by_mouse"
  "sex-typed           2026-12-18T07:08:09.125   5       type_sex"
  "next-by-down-arrow  2026-12-18T18:00:01.000   1       next_by_down_arrow"
  "none-by-backspace   2026-12-18T13:14:15.000   -1      erase_by_backspace"
)
for case in "${cases[@]}"; do
  read -r name clock preset choose <<<"$case"
  echo "== $name"
  start_app "${clock/T/ }"
  stain
  "$choose"
  expect_picture "${clock#*T}" "$preset" "$name"
  close_app
done
