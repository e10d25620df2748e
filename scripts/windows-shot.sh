#!/usr/bin/env bash
# Saves docs/windows.png: the Windows program's window under wine on a virtual X server, with
# the demo settings. Usage: windows-shot.sh [Windows build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-win}
exe="$root/$build/src/win32/zorvan.exe"
[ -f "$exe" ] || { echo "windows-shot: $exe is not built (make windows-check builds it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/zorvan.exe"
# The demo's sticks are Linux's: under wine the relay stays off, or its box would cover the window.
sed 's/^Active=1$/Active=0/' "$root/scripts/demo-settings.ini" > "$work/zorvan.ini"
export WINEPREFIX="$root/$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WORK="$work" ROOT="$root"
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
export WINE="$wine"
# A server left by an earlier wine command keeps a desktop that may have no display.
"$(command -v wineserver || echo /usr/lib/wine/wineserver)" -w
xvfb-run -a -s "-screen 0 1024x900x24" bash -c '
  set -euo pipefail
  "$WINE" "$WORK/zorvan.exe" & pid=$!
  "$ROOT/scripts/xwindow.py" wait Zorvan 60
  sleep 3
  "$ROOT/scripts/xwindow.py" shot Zorvan "$WORK/shot.png"
  "$ROOT/scripts/xwindow.py" close Zorvan
  rc=0; wait $pid || rc=$?
  echo "zorvan.exe exited with code $rc after its window was closed"
  exit $rc
'
mkdir -p "$root/docs"
cp "$work/shot.png" "$root/docs/windows.png"
echo "Wrote docs/windows.png"
