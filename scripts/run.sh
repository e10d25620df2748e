#!/usr/bin/env bash
# Starts the built program. Without a display it runs on a virtual one (Xvfb).
# Usage: run.sh <build dir>
set -euo pipefail
build="${1:-build}"
exe="$build/src/ui/zorvan"
if [ ! -x "$exe" ]; then
  echo "No program at $exe: build it first (make build)." >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi

cat <<'NOTE'
No display here: Zorvan runs on a virtual X display (Xvfb) instead.
To look at it from another terminal, with N the display number printed below:
  DISPLAY=:N scripts/xwindow.py shot Zorvan zorvan.png    (a picture of the window)
  x11vnc -display :N                                      (live, with a VNC viewer)
Close it with DISPLAY=:N scripts/xwindow.py close Zorvan, or end it here with Ctrl+C.
NOTE
exec xvfb-run -a -s "-screen 0 1024x768x24" \
  bash -c 'echo "Virtual display: $DISPLAY"; exec "$0"' "$exe"
