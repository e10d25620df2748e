#!/usr/bin/env bash
# Makes the pictures of the README's user's guide: the program runs on a virtual display with
# the demo joysticks and an example mapping; the live status, the mapping rows, a row waiting
# for its switch button, the general settings and the profile strip are saved as docs/guide-*.png.
# Usage: guide-shots.sh <build dir>
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The settings file lives beside the executable, so the program runs from a copy.
cp "$build/src/ui/zorvan" "$work/zorvan"
cp "$root/scripts/demo-settings.ini" "$work/zorvan.ini"
# A second mapping, and both as named profiles for the profile strip.
sed -i 's/^MappingCount=1$/MappingCount=2/' "$work/zorvan.ini"
grep -qx 'MappingCount=2' "$work/zorvan.ini"
cat >> "$work/zorvan.ini" <<'INI'
[Profile 0]
Name=Flight
Program=flightsim
[Mapping 1]
0=Joy01,Axs00,Joy02,Axs00,False,True
[Profile 1]
Name=Drive
Program=racer.exe
INI

export ZORVAN_DEMO_JOYSTICKS=1 WORK="$work" ROOT="$root"
xvfb-run -a -s "-screen 0 640x700x24" bash -c '
  set -euo pipefail
  x="$ROOT/scripts/xwindow.py"
  "$WORK/zorvan" & pid=$!
  "$x" wait Zorvan 20
  sleep 3
  # The window'\''s three areas, where the window description puts them.
  "$x" shot Zorvan "$WORK/guide-status.png" 0 0 469 177
  "$x" shot Zorvan "$WORK/guide-rows.png" 0 177 469 272
  "$x" shot Zorvan "$WORK/guide-general.png" 0 449 469 91
  # The profile strip is the window'\''s last 96 pixels.
  "$x" shot Zorvan "$WORK/guide-profiles.png" 0 -96 469 96
  # Scan on the Dial row, whose Source Joy is not chosen yet: it waits, saying "Press".
  "$x" click Zorvan 414 420
  sleep 1
  "$x" shot Zorvan "$WORK/guide-scan.png" 9 217 448 225
  # A termination request ends the program without a question.
  kill -TERM $pid
  rc=0; wait $pid || rc=$?
  echo "zorvan exited with code $rc"
  exit $rc
'
mkdir -p "$root/docs"
for name in status rows scan general profiles; do cp "$work/guide-$name.png" "$root/docs/guide-$name.png"; done
echo "Wrote docs/guide-{status,rows,scan,general,profiles}.png"
