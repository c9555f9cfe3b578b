#!/usr/bin/env bash
# Input storm: the built ca3 in its own Xvfb under a frozen clock gets random
# real input for STORM_SECONDS seconds (10 by default) from a generator seeded
# with STORM_SEED (random by default, always printed): clicks in and around
# the window, on Run, Enter and Space (tapped and held), typing, editing keys
# and pastes in the preset field, the dropped-down list, arrows, Tab,
# resizing, covering, hiding and showing. The program must stay alive and
# quiet on stderr (no sanitizer report, no failed assertion); afterwards, at
# its own size again, a run picked by keyboard under " Gravel" and a run from
# the Run button must both show the engine's picture for the frozen clock,
# and a close request must end it with exit code 0 and no leak report.
#
# The long storm, 60 s on the sanitizer build (ctest's timeout for the test
# is 180 s, so keep STORM_SECONDS at 120 or below there):
#   STORM_SECONDS=60 ctest --test-dir build-sanitize -R storm.short --output-on-failure
# Longer storms, or without ctest, from the top of the source tree (the logs,
# and the pictures of a failed comparison, go to STORM_WORK_DIR; by default
# the current directory):
#   STORM_SECONDS=600 STORM_WORK_DIR=/tmp/ca3-storm bash tests/storm/storm.sh build-sanitize/app/ca3 \
#     build-sanitize/tests/e2e/ca3_e2e_probe build-sanitize/tests/storm/ca3_storm_helper
# A storm is replayed (the same input, though not at the same moments of a
# run) with the seed it printed: STORM_SEED=N STORM_SECONDS=S and the same command.
#
# usage: storm.sh CA3 PROBE HELPER
#   CA3     the ca3 executable
#   PROBE   the e2e probe (ca3_e2e_probe)
#   HELPER  ca3_storm_helper (clipboard owner, waits for a still picture)
# Exit code 0 when every check held, 1 when one failed, 77 when a tool is missing.

# The actions are called through a table, out of shellcheck's sight.
# shellcheck disable=SC2317

# The whole script is one group, read in full before it starts, so that an
# edit of this file never reaches a storm that is running.
{
set -uo pipefail

if [ $# -ne 3 ]; then
  echo "usage: storm.sh CA3 PROBE HELPER" >&2
  exit 2
fi
ca3=$(realpath -- "$1")
probe=$(realpath -- "$2")
helper=$(realpath -- "$3")
work=${STORM_WORK_DIR:-$PWD}
mkdir -p -- "$work" || exit 2
work=$(realpath -- "$work")
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

for tool in Xvfb xdotool timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "storm: $tool is not installed; skipped"
    exit 77
  fi
done
# The library of faketime, preloaded into ca3 by hand: the faketime command
# keeps a semaphore named after its process id, which a killed run leaves
# behind for a later process of the same id to trip over.
faketime_library=
for candidate in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
  [ -e "$candidate" ] && faketime_library=$candidate && break
done
if [ -z "$faketime_library" ]; then
  echo "storm: faketime is not installed; skipped"
  exit 77
fi

seconds=${STORM_SECONDS:-10}
seed=${STORM_SEED:-$(od -An -N2 -tu2 /dev/urandom | tr -d ' ')}
echo "storm seed: $seed"
echo "storm seconds: $seconds"
RANDOM=$seed

# The clock the program sees stands still at this instant (UTC); every run is
# seeded from it, so every run under a preset paints the same picture.
clock_date='2026-12-18 12:34:56'
clock_time='12:34:56.000'
gravel=2  # the index of " Gravel" among the presets

# Leaks are judged with the project's suppressions unless the caller chose.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$source_dir/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

stderr_file=$work/ca3.stderr
action_log=$work/storm-actions.log
: >"$action_log"
: >"$work/xdotool.log"
rm -f -- "$work"/*-actual.png "$work"/*-expected.png

mkdir -p "$work/runtime" && chmod 700 "$work/runtime"

xvfb_pid=
app_pid=
cover_pid=
clip_pid=
window=

cleanup() {
  [ -n "$cover_pid" ] && kill "$cover_pid" 2>/dev/null
  if [ -n "$clip_pid" ]; then
    exec {clip_in}>&- 2>/dev/null
    kill "$clip_pid" 2>/dev/null
  fi
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

sanitizer_reports() {
  grep -n -E 'ERROR: AddressSanitizer|LeakSanitizer|runtime error:|UndefinedBehaviorSanitizer|SUMMARY: [A-Za-z]*Sanitizer|Assertion .* failed|The futex facility returned' \
    "$stderr_file" 2>/dev/null
}

fail() {
  echo "storm: FAIL: $*"
  echo "--- the last actions (all in $action_log):"
  tail -n 25 "$action_log"
  [ -s "$work/helper.log" ] && tail -n 3 "$work/helper.log"
  if [ -n "$app_pid" ] && alive; then
    echo "--- ca3 is still running:"
    ps -o pid,stat,time,wchan:24 -p "$app_pid"
    if command -v gdb >/dev/null 2>&1; then
      timeout 60 gdb -p "$app_pid" -batch -ex 'thread apply all bt' >"$work/ca3-backtrace.txt" 2>&1
      echo "its threads' backtraces: $work/ca3-backtrace.txt"
    fi
  fi
  echo "--- ca3's stderr ($stderr_file):"
  head -c 20000 "$stderr_file" 2>/dev/null
  echo "---"
  echo "logs and pictures: $work"
  echo "replay: STORM_SEED=$seed STORM_SECONDS=$seconds STORM_WORK_DIR=$work bash $source_dir/tests/storm/storm.sh $ca3 $probe $helper"
  exit 1
}

# xdotool, bounded; what it says goes to a log.
xd() {
  timeout 10 xdotool "$@" >/dev/null 2>>"$work/xdotool.log"
}

# Random numbers from the seeded generator, into R (never inside $(...), so
# that every draw advances the one sequence).
rnd() { R=$((RANDOM % $1)); }                   # 0..n-1
rnd_in() { R=$(($1 + RANDOM % ($2 - $1 + 1))); } # a..b
pause() {                                        # a random pause of up to n ms
  rnd "$1"
  sleep "$(printf '0.%03d' "$R")"
}

actions=0
log() {
  actions=$((actions + 1))
  printf '%5d %6.2fs %s\n' "$actions" "$(($(date +%s%N) - storm_start))e-9" "$*" >>"$action_log"
}

alive() {
  kill -0 "$app_pid" 2>/dev/null
}

check_alive() {
  if ! alive; then
    wait "$app_pid"
    local status=$?
    app_pid=
    fail "ca3 is gone, exit status $status (after action $actions: $(tail -n 1 "$action_log"))"
  fi
  local reports
  reports=$(sanitizer_reports | head -n 5)
  [ -z "$reports" ] || fail "ca3 reported on stderr: $reports"
}

# --- Xvfb and the program -------------------------------------------------

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  grep -q '[0-9]' "$work/display" 2>/dev/null && break
  sleep 0.1
done
grep -q '[0-9]' "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=":$(tr -dc '0-9' <"$work/display")"
export DISPLAY
echo "storm display: $DISPLAY"

(
  export TZ=UTC FAKETIME_DONT_FAKE_MONOTONIC=1 QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime
  # libfaketime is loaded before the sanitizer runtime, which then must not
  # insist on coming first. Its faked file times take a lock that the leak
  # check at exit cannot take from its own thread: with them, a leak ends the
  # program with "The futex facility returned an unexpected error code"
  # instead of a report. This program needs no faked file times.
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 NO_FAKE_STAT=1
  export FAKETIME=$clock_date LD_PRELOAD=$faketime_library
  exec "$ca3"
) >"$work/ca3.stdout" 2>"$stderr_file" &
app_pid=$!

window=$(timeout 60 xdotool search --sync --all --onlyvisible --pid "$app_pid" --name 'Cellular Automata' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the window never showed"
"$probe" wait-blank --window-id "$window" --timeout 60 >/dev/null || fail "the window never painted its blank picture"
eval "$(xdotool getwindowgeometry --shell "$window")"
origin_x=$X
origin_y=$Y
{ [ "$WIDTH" = 651 ] && [ "$HEIGHT" = 501 ]; } || fail "the client area is ${WIDTH}x$HEIGHT, not 651x501"
echo "storm window: $window at $origin_x,$origin_y"
xd windowfocus --sync "$window"

# The clipboard: the helper owns it and takes a new text per line.
if coproc CLIPBOARD { XDG_RUNTIME_DIR=$work/runtime ASAN_OPTIONS=detect_leaks=0 exec "$helper" clipboard 2>"$work/clipboard.log"; }; then
  clip_pid=$CLIPBOARD_PID
  exec {clip_in}>&"${CLIPBOARD[1]}" {clip_out}<&"${CLIPBOARD[0]}"
fi

set_clipboard() {  # text with \n for line breaks; false when it could not be set
  [ -n "$clip_pid" ] || return 1
  printf '%s\n' "$1" 1>&"$clip_in" 2>/dev/null || return 1
  local reply
  read -r -t 5 -u "$clip_out" reply && [ "$reply" = set ]
}

# --- the pieces of the window, in client coordinates ----------------------

presets=(" Shrubs" " Triblobs" " Gravel" " Tinsel" " Roots" " Sex" " Faults"
         " Fields" " Thorns" " Red Ice" " Chondrules" " Red Yellow" " Elevators")
letters=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ

at() {  # client x y -> screen position in SX SY
  SX=$((origin_x + $1))
  SY=$((origin_y + $2))
}

random_text() {  # into TEXT: letters and spaces, or the start of a preset name
  rnd 4
  case $R in
    0)
      rnd 13
      local name=${presets[$R]}
      rnd_in 1 ${#name}
      TEXT=${name:0:$R}
      rnd 2
      [ "$R" = 0 ] && TEXT=${TEXT^^}
      ;;
    1)
      rnd_in 1 4
      TEXT=$(printf '%*s' "$R" '')
      ;;
    *)
      TEXT=
      rnd_in 1 14
      local n=$R i
      for ((i = 0; i < n; i++)); do
        rnd 6
        if [ "$R" = 0 ]; then
          TEXT+=" "
        else
          rnd ${#letters}
          TEXT+=${letters:$R:1}
        fi
      done
      ;;
  esac
}

random_paste_text() {  # into TEXT: what a person might paste
  rnd 7
  case $R in
    0) rnd 13; TEXT=${presets[$R]} ;;
    1) random_text ;;
    2) TEXT='Gr\u00e4vel \u2603 \u0420\u043e\u043e\u0442\u0441'; TEXT=$(printf '%b' "$TEXT") ;;
    3) TEXT=' Red Ice\n Red Yellow\n' ;;
    4) TEXT=$(printf 'Elevators%.0s' $(seq 40)) ;;
    5) TEXT='' ;;
    *) TEXT='\t Thorns  \\ 0123456789 !@#$%^&*()' ;;
  esac
}

# --- actions ----------------------------------------------------------------

click_anywhere() {
  rnd_in -150 800; local x=$R
  rnd_in -150 650; local y=$R
  at "$x" "$y"
  rnd 20
  local button=1
  if [ "$R" -ge 17 ]; then button=3; elif [ "$R" -ge 15 ]; then button=2; elif [ "$R" -ge 13 ]; then rnd_in 4 5; button=$R; fi
  rnd 6
  local times=1
  [ "$R" = 0 ] && times=2
  log "click button $button x$times at client $x,$y"
  xd mousemove "$SX" "$SY" click --repeat "$times" --delay 40 "$button"
}

click_run() {
  rnd 110; local x=$((528 + R))
  rnd 25; local y=$((64 + R))
  rnd 5
  local times=1
  [ "$R" = 0 ] && rnd_in 2 6 && times=$R
  at "$x" "$y"
  log "click Run x$times at client $x,$y"
  xd mousemove "$SX" "$SY" click --repeat "$times" --delay 30 1
}

# Presses one of the keys given after the delay between repeats (ms) and the
# most repeats: once, or now and then several times over.
press_one_of() {
  local delay=$1 most=$2
  shift 2
  local keys=("$@")
  rnd ${#keys[@]}; local key=${keys[$R]}
  rnd 4
  local times=1
  [ "$R" = 0 ] && rnd_in 2 "$most" && times=$R
  log "key $key x$times"
  xd key --repeat "$times" --delay "$delay" "$key"
}

tap_key() {
  press_one_of 20 8 Return space KP_Enter
}

hold_key() {
  local key ms
  rnd 5
  if [ "$R" -lt 2 ]; then
    # On the Run button every repeat of a held Enter is a click, each one a
    # run nested in the last, soon at the bound on nesting.
    click_run
    key=Return
    rnd_in 500 2500; ms=$R
  else
    local keys=(Return space Down Up BackSpace Delete)
    rnd ${#keys[@]}; key=${keys[$R]}
    rnd_in 50 2000; ms=$R
  fi
  log "hold $key for ${ms} ms"
  xd keydown "$key"
  sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
  xd keyup "$key"
}

click_field() {  # on its text, away from the arrow
  rnd 70; local x=$((530 + R))
  rnd 20; local y=$((186 + R))
  at "$x" "$y"
  log "click the preset field at client $x,$y"
  xd mousemove "$SX" "$SY" click 1
}

type_text() {
  rnd 3
  [ "$R" != 0 ] && click_field
  random_text
  rnd_in 5 60; local delay=$R
  log "type '$TEXT' (delay $delay ms)"
  xd type --delay "$delay" -- "$TEXT"
}

edit_key() {
  press_one_of 15 10 BackSpace BackSpace Delete Delete ctrl+a ctrl+a ctrl+c ctrl+x ctrl+z ctrl+shift+z \
    Home End Left Right shift+Left shift+End Escape F4 alt+Down
}

paste() {
  rnd 3
  [ "$R" != 0 ] && click_field
  random_paste_text
  local how
  rnd 5
  case $R in 0) how=shift+Insert ;; 1) how=middle ;; *) how=ctrl+v ;; esac
  if [ "$how" = middle ]; then
    # The primary selection: what was last selected, in this program or not.
    rnd 70; at $((530 + R)) 196
    log "middle click paste at the field"
    xd mousemove "$SX" "$SY" click 2
  elif set_clipboard "$TEXT"; then
    log "paste '$TEXT' with $how"
    xd key "$how"
  else
    log "copy the field and paste it back with $how"
    xd key ctrl+a ctrl+c End "$how"
  fi
}

drop_down() {
  rnd 16; local x=$((637 - R))
  rnd 20; local y=$((186 + R))
  at "$x" "$y"
  log "click the list's arrow at client $x,$y"
  xd mousemove "$SX" "$SY" click 1
  pause 400
  # The dropped-down list is a window of its own.
  local popup=
  for candidate in $(timeout 5 xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    [ "$candidate" != "$window" ] && popup=$candidate
  done
  if [ -z "$popup" ]; then
    log "  no list showed"
    return
  fi
  rnd 10
  if [ "$R" -lt 6 ]; then
    eval "$(xdotool getwindowgeometry --shell "$popup" 2>/dev/null)" || return
    rnd 13; local item=$R
    rnd_in 4 $((WIDTH > 8 ? WIDTH - 4 : 4)); local px=$((X + R))
    local py=$((Y + (2 * item + 1) * HEIGHT / 26))
    log "  click item $item of the list at screen $px,$py"
    xd mousemove "$px" "$py" click 1
  elif [ "$R" -lt 8 ]; then
    rnd_in 1 6
    log "  Down x$R, Return in the list"
    xd key --repeat "$R" --delay 20 Down
    xd key Return
  elif [ "$R" -lt 9 ]; then
    log "  Escape from the list"
    xd key Escape
  else
    click_anywhere
  fi
}

arrows() {
  rnd 4
  if [ "$R" = 0 ]; then
    # The wheel over the preset list steps through the presets.
    rnd_in 4 5; local button=$R
    rnd_in 1 6; local times=$R
    rnd 100; at $((530 + R)) 196
    log "wheel button $button x$times over the preset list"
    xd mousemove "$SX" "$SY" click --repeat "$times" --delay 30 "$button"
    return
  fi
  local keys=(Up Down Down Up Page_Up Page_Down)
  rnd ${#keys[@]}; local key=${keys[$R]}
  rnd_in 1 4
  log "key $key x$R"
  xd key --repeat "$R" --delay 25 "$key"
}

tab() {
  local keys=(Tab Tab shift+Tab)
  rnd ${#keys[@]}; local key=${keys[$R]}
  rnd_in 1 3
  log "key $key x$R"
  xd key --repeat "$R" --delay 25 "$key"
}

resize() {
  local w h back='' kind
  rnd 10; kind=$R
  if [ "$kind" -lt 3 ]; then
    w=651 h=501
  elif [ "$kind" -lt 6 ]; then
    rnd_in 651 1100; w=$R
    rnd_in 501 860; h=$R
  else
    # Any size, down to a single pixel; mostly only for a moment, since a
    # window too small for its controls leaves the other actions nothing to hit.
    rnd_in 1 1100; w=$R
    rnd_in 1 860; h=$R
    [ "$kind" -lt 9 ] && rnd 1500 && back=$R
  fi
  if [ -n "$back" ]; then
    log "resize to ${w}x$h for $back ms, then to 651x501"
    xd windowsize "$window" "$w" "$h"
    sleep "$(printf '%d.%03d' $((back / 1000)) $((back % 1000)))"
    xd windowsize "$window" 651 501
  else
    log "resize to ${w}x$h"
    xd windowsize "$window" "$w" "$h"
  fi
}

cover() {
  if [ -n "$cover_pid" ] && kill -0 "$cover_pid" 2>/dev/null; then
    log "cover: the last cover is still up"
    return
  fi
  [ -n "$cover_pid" ] && wait "$cover_pid" 2>/dev/null
  cover_pid=
  local x y w h
  rnd 5
  if [ "$R" = 0 ]; then
    x=-20 y=-20 w=700 h=560  # the whole window and a margin
  else
    rnd 480; x=$R
    rnd 480; y=$R
    rnd_in 1 $((500 - x)); w=$R
    rnd_in 1 $((501 - y)); h=$R
  fi
  local args=(cover --window-id "$window" --x "$x" --y "$y" --w "$w" --h "$h" --timeout 3)
  if [ "$x" -gt 0 ]; then
    # Stays up until a row is drawn beside it, or its timeout has passed.
    rnd 501
    args+=(--until-row "$R")
  fi
  rnd 2
  if [ "$R" = 0 ]; then
    log "cover ${w}x$h at client $x,$y: ${args[*]:11}"
    "$probe" "${args[@]}" >>"$work/cover.log" 2>&1
  else
    log "cover ${w}x$h at client $x,$y in the background: ${args[*]:11}"
    "$probe" "${args[@]}" >>"$work/cover.log" 2>&1 &
    cover_pid=$!
  fi
}

hide_and_show() {
  rnd 800
  log "unmap the window for $R ms, map it again"
  xd windowunmap --sync "$window"
  sleep "$(printf '0.%03d' "$R")"
  xd windowmap --sync "$window"
  xd windowfocus "$window"
}

refocus() {
  log "focus the window"
  xd windowfocus "$window"
}

drag() {
  rnd_in -50 700; local x1=$R
  rnd_in -50 550; local y1=$R
  rnd_in -50 700; local x2=$R
  rnd_in -50 550; local y2=$R
  log "drag from client $x1,$y1 to $x2,$y2"
  at "$x1" "$y1"
  xd mousemove "$SX" "$SY" mousedown 1
  at "$x2" "$y2"
  xd mousemove "$SX" "$SY" sleep 0.05 mouseup 1
}

idle() {
  rnd 1000
  log "idle $R ms"
  sleep "$(printf '0.%03d' "$R")"
}

# Each action with its weight.
weighted=(
  click_anywhere:12 click_run:12 tap_key:8 hold_key:5 type_text:9 edit_key:9
  paste:5 drop_down:9 arrows:6 tab:4 resize:5 cover:5 hide_and_show:2 refocus:3
  drag:3 idle:3
)
table=()
for entry in "${weighted[@]}"; do
  for ((i = 0; i < ${entry#*:}; i++)); do table+=("${entry%%:*}"); done
done

# --- the storm --------------------------------------------------------------

storm_start=$(date +%s%N)
end=$((SECONDS + seconds))
while [ "$SECONDS" -lt "$end" ]; do
  rnd ${#table[@]}
  "${table[$R]}"
  check_alive
  pause 60
done
echo "storm: $actions actions in $seconds s"

# --- afterwards ---------------------------------------------------------------

if [ -n "$cover_pid" ]; then
  wait "$cover_pid" 2>/dev/null
  cover_pid=
fi
check_alive
log "after the storm: back to 651x501, mapped, focused, no list or menu open"
xd windowmap --sync "$window"
xd windowsize --sync "$window" 651 501
xd mousemove 1270 1010 sleep 0.1
for attempt in 1 2 3 4 5; do
  others=0
  for candidate in $(timeout 5 xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    [ "$candidate" != "$window" ] && others=$((others + 1))
  done
  [ "$others" = 0 ] && break
  # A menu or list is open: Escape closes it, and so does a click beside it.
  xd key Escape
  sleep 0.2
  [ "$attempt" -ge 3 ] && xd mousemove 1270 1010 click 1
  sleep 0.2
done
[ "$others" = 0 ] || fail "a list or menu of ca3 stays open"
xd windowfocus --sync "$window"
eval "$(xdotool getwindowgeometry --shell "$window")"
{ [ "$WIDTH" = 651 ] && [ "$HEIGHT" = 501 ]; } || fail "the window did not go back to 651x501 (it is ${WIDTH}x$HEIGHT)"
origin_x=$X
origin_y=$Y
check_alive

log "wait until no run draws any more"
XDG_RUNTIME_DIR=$work/runtime "$helper" quiet --window-id "$window" --for 2 --timeout 120 2>>"$work/helper.log" || fail "the picture never stood still after the storm"
check_alive

# A run under " Gravel", picked by keyboard: the typed space completes to
# " Shrubs" and the G to " Gravel"; each pick starts a run.
log "pick Gravel by keyboard: click the field, Ctrl+A, type ' G'"
"$probe" stain --window-id "$window" >/dev/null || fail "the picture could not be stained"
click_field
xd key ctrl+a
xd type --delay 30 -- " G"
"$probe" compare --window-id "$window" --time "$clock_time" --preset "$gravel" --timeout 60 --name gravel-pick ||
  fail "after picking Gravel the picture is not the engine's for $clock_time under Gravel"
XDG_RUNTIME_DIR=$work/runtime "$helper" quiet --window-id "$window" --for 1 --timeout 60 2>>"$work/helper.log" || fail "the picture never stood still after the Gravel run"
"$probe" compare --window-id "$window" --time "$clock_time" --preset "$gravel" --timeout 1 --name gravel-after >/dev/null ||
  fail "the Gravel picture did not stay"
check_alive

log "click Run: the same preset and clock give the same picture"
"$probe" stain --window-id "$window" >/dev/null || fail "the picture could not be stained"
click_run
"$probe" compare --window-id "$window" --time "$clock_time" --preset "$gravel" --timeout 60 --name run-again ||
  fail "after Run the picture is not the engine's for $clock_time under Gravel"
XDG_RUNTIME_DIR=$work/runtime "$helper" quiet --window-id "$window" --for 1 --timeout 60 2>>"$work/helper.log" || fail "the picture never stood still after the Run click"
check_alive

# --- closing ------------------------------------------------------------------

log "close request"
"$probe" close --window-id "$window" || fail "the close request could not be sent"
for _ in $(seq 600); do
  alive || break
  sleep 0.1
done
alive && fail "ca3 did not exit within 60 s of the close request"
wait "$app_pid"
status=$?
app_pid=
reports=$(sanitizer_reports | head -n 5)
[ -z "$reports" ] || fail "ca3 reported on stderr: $reports"
[ "$status" = 0 ] || fail "ca3 exited with code $status after the close request"

if [ -s "$stderr_file" ]; then
  echo "storm: ca3 wrote on stderr (no report among it):"
  head -n 20 "$stderr_file"
fi
echo "storm: passed (seed $seed, $seconds s, $actions actions)"
exit 0
}
