#!/usr/bin/env bash
# Starts the built program. Without a display it runs on a virtual one (Xvfb) and prints the
# lines that take a picture of the window, watch it and close it from another terminal.
# Usage: run.sh <build dir> [the program's options...]
set -euo pipefail
build="${1:-build}"
shift || true
exe="$build/src/ui/zorvan"
if [ ! -x "$exe" ]; then
  echo "No program at $exe: build it first (make build)." >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe" "$@"
fi

echo "No display here: Zorvan runs on a virtual X display (Xvfb) instead."
# xvfb-run admits only the clients that know the cookie in its authority file, which only this
# user may read: the lines name the file, so that they work as printed, for this user alone.
# Each command stands alone on a line indented by four spaces (tests/ui/HeadlessRunLines.sh runs
# them as printed).
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  xwindow=$(printf %q "$1") display=$(printf %q "$DISPLAY") auth=$(printf %q "$XAUTHORITY")
  cat <<NOTE
To look at it from another terminal:
  a picture of the window:
    DISPLAY=$display XAUTHORITY=$auth $xwindow shot Zorvan zorvan.png
  live, with a VNC viewer (Debian package x11vnc; from another machine through
  ssh -L 5900:localhost:5900):
    x11vnc -display $display -auth $auth -localhost
  close it (or end it here with Ctrl+C):
    DISPLAY=$display XAUTHORITY=$auth $xwindow close Zorvan
NOTE
  shift
  exec "$@"' bash "$(cd "$(dirname "$0")" && pwd)/xwindow.py" "$exe" "$@"
