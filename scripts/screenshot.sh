#!/usr/bin/env bash
# Runs the built program on a virtual display with the demo joysticks and an example
# mapping for ten seconds, checks that the gauges move, saves docs/screenshot.png, opens the
# button page and saves docs/buttons.png, the live view of the virtual joystick as
# docs/liveview.png and the shape page as docs/shapes.png, then closes the window as a user
# would and checks that the program ends cleanly.
# Usage: screenshot.sh <build dir>
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The settings file lives beside the executable, so the program runs from a copy.
cp "$build/src/ui/zorvan" "$work/zorvan"
cp "$root/scripts/demo-settings.ini" "$work/zorvan.ini"
# A sixth row, the button page and the virtual joystick's axes.
cat >> "$work/zorvan.ini" <<'INI'
5=Joy01,Axs01,Joy02,Axs06,False,True
[Buttons 0]
0=Joy00,Btn00
1=Joy00,Btn01
2=Joy01,Btn00
12=Joy00,Pov00,Up
13=Joy00,Pov00,Right
14=Joy00,Pov00,Down
15=Joy00,Pov00,Left
[Shapes 0]
0=Dead,0,4,4,0,Expo,0.5
[Virtual Joystick]
HatMode=1
Axes=Axs00,Axs01,Axs02,Axs03,Axs04,Axs06
INI

export ZORVAN_DEMO_JOYSTICKS=1 WORK="$work" ROOT="$root"
xvfb-run -a -s "-screen 0 1024x900x24" bash -c '
  set -euo pipefail
  "$WORK/zorvan" & pid=$!
  "$ROOT/scripts/xwindow.py" wait Zorvan 20
  sleep 10
  "$ROOT/scripts/xwindow.py" shot Zorvan "$WORK/a.png"
  sleep 1
  "$ROOT/scripts/xwindow.py" shot Zorvan "$WORK/b.png"
  # Output, on the profile strip at the bottom (the window grows with a status line).
  "$ROOT/scripts/xwindow.py" click Zorvan 422 -42
  "$ROOT/scripts/xwindow.py" wait "Virtual Joystick Output" 10
  sleep 2
  "$ROOT/scripts/xwindow.py" shot "Virtual Joystick Output" "$WORK/liveview.png"
  "$ROOT/scripts/xwindow.py" close "Virtual Joystick Output"
  sleep 1
  # Shapes, on the profile strip at the bottom, left of Output.
  "$ROOT/scripts/xwindow.py" click Zorvan 308 -42
  "$ROOT/scripts/xwindow.py" wait "Axis Shapes" 10
  sleep 2
  "$ROOT/scripts/xwindow.py" shot "Axis Shapes" "$WORK/shapes.png"
  "$ROOT/scripts/xwindow.py" close "Axis Shapes"
  sleep 1
  # The Buttons button, right of the virtual joystick list.
  "$ROOT/scripts/xwindow.py" click Zorvan 433 203
  "$ROOT/scripts/xwindow.py" wait "Buttons and Hat" 10
  sleep 1
  "$ROOT/scripts/xwindow.py" shot "Buttons and Hat" "$WORK/buttons.png"
  "$ROOT/scripts/xwindow.py" close "Buttons and Hat"
  "$ROOT/scripts/xwindow.py" close Zorvan
  rc=0; wait $pid || rc=$?
  echo "zorvan exited with code $rc after its window was closed"
  exit $rc
'
if cmp -s "$work/a.png" "$work/b.png"; then
  echo "The window did not change in one second: are the demo joysticks moving?" >&2
  exit 1
fi
mkdir -p "$root/docs"
cp "$work/b.png" "$root/docs/screenshot.png"
cp "$work/buttons.png" "$root/docs/buttons.png"
cp "$work/liveview.png" "$root/docs/liveview.png"
cp "$work/shapes.png" "$root/docs/shapes.png"
echo "Wrote docs/screenshot.png, docs/buttons.png, docs/liveview.png and docs/shapes.png"
