#!/usr/bin/env bash
# in-xvfb.sh PROGRAM [ARGUMENT...]: runs a window test program on the X11
# platform, in an X server of its own, for what the offscreen platform lacks
# (the primary selection that a middle click pastes). Its exit code is the
# program's.
set -euo pipefail

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "in-xvfb.sh: Xvfb is not installed (scripts/install-deps installs it)" >&2
  exit 1
fi

work=$(mktemp -d)
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT

for _ in $(seq 2000); do
  [ -s "$work/display" ] && break
  sleep 0.01
done
if [ ! -s "$work/display" ]; then
  cat "$work/xvfb.log" >&2
  echo "in-xvfb.sh: Xvfb did not start" >&2
  exit 1
fi

DISPLAY=:$(head -n 1 "$work/display") QT_QPA_PLATFORM=xcb "$@"
