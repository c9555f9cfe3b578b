# shellcheck shell=bash
# Shared by the test scripts that run the program in a private X server
# (tests/e2e/common.sh, tests/lifecycle/lifecycle.sh), which source it:
#   source xvfb.sh
# The sourcing script sets SKIP_CODE, WORK (its private folder) and a
# function fail MESSAGE, which reports and exits.

XVFB_PID=""
WATCHDOG_PID=""

# require_tools TOOL...: skips the test when a tool is missing.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
      exit "$SKIP_CODE"
    fi
  done
}

# wait_until SECONDS COMMAND...: runs COMMAND every 10 ms until it succeeds;
# false once SECONDS have passed.
wait_until() {
  local tries=$(($1 * 100))
  shift
  local i
  for ((i = 0; i < tries; i++)); do
    if "$@"; then
      return 0
    fi
    sleep 0.01
  done
  return 1
}

# Starts Xvfb on a display number it picks itself, so that tests can run side
# by side, and waits until it accepts clients. It does not reset when its
# last client leaves: a client connecting during a reset may be turned away.
# Keys do not repeat: on a busy machine xdotool may be held up between a key's
# press and its release.
start_display() {
  Xvfb -displayfd 3 -noreset -r -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  wait_until 20 test -s "$WORK/display" || { cat "$WORK/xvfb.log"; fail "Xvfb did not start"; }
  DISPLAY=:$(head -n 1 "$WORK/display")
  export DISPLAY
  # Should the script be killed without running its traps (a test timeout),
  # the watchdog still ends the X server, and with it the program.
  local script=$$
  (
    while kill -0 "$script" 2>/dev/null; do sleep 0.5; done
    kill "$XVFB_PID" 2>/dev/null
    rm -rf -- "$WORK"
  ) >/dev/null 2>&1 &
  WATCHDOG_PID=$!
}

# trap_exit CLEANUP: runs the function CLEANUP when the script ends, also
# when a signal ends it.
trap_exit() {
  # shellcheck disable=SC2064 # the name of CLEANUP is taken now, the function runs later
  trap "$1" EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# finish STATUS: ends the X server, removes WORK and exits with STATUS, the
# last step of a CLEANUP.
finish() {
  stop_display
  rm -rf -- "$WORK"
  exit "$1"
}

# stop_display: ends the watchdog and the X server, where they run.
stop_display() {
  local pid
  for pid in "$WATCHDOG_PID" "$XVFB_PID"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
}
