#!/usr/bin/env bash
# --minimized on a desktop with a window manager and no tray: the window starts iconic, also
# under a window manager that maps a window asking to start iconic as a normal one.
# Usage: MinimizedUnderAWindowManager.sh PROGRAM XWINDOW_PY
set -euo pipefail
program=$1
xwindow=$2
if ! command -v xvfb-run >/dev/null || ! command -v openbox >/dev/null; then
  echo "needs xvfb-run and openbox"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
xvfb-run -a -s "-screen 0 800x700x24" bash -c '
  program=$1 xwindow=$2 work=$3
  openbox >/dev/null 2>&1 &
  wm=$!
  "$xwindow" wm - 20
  HOME=$work XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb \
    "$program" --settings "$work/zorvan.ini" --minimized >"$work/program.log" 2>&1 &
  app=$!
  state=$("$xwindow" state Zorvan Iconic 20)
  kill "$app" "$wm" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  if [ "$state" != Iconic ]; then
    echo "the window is ${state:-not there}, not Iconic; program log:"
    cat "$work/program.log"
    exit 1
  fi
  echo "the window starts iconic"
' bash "$program" "$xwindow" "$work"
