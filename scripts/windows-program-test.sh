#!/usr/bin/env bash
# The Windows program as a whole under wine on a virtual X server: it starts with a settings
# file beside it, shows its window, takes a fake vJoy device (registered where vJoy's installer
# records its DLL), saves the example file byte for byte on Save Settings, and shows a load error
# in its box. Wine here has no joystick, so nothing moves: the relay's sends to the device are
# checked where wine sees uinput sticks, in the kernel tests' machine. Usage: windows-program-test.sh [Windows build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-win}
exe="$root/$build/src/win32/zorvan.exe"
fake="$root/$build/tests/platform_windows/fake_vjoy/full"
if [ ! -f "$exe" ] || [ ! -f "$fake/vJoyInterface.dll" ]; then
  echo "windows-program-test: skipped: $exe or the fake vJoy interface is not built"
  exit 0
fi
export WINEPREFIX="$root/$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{8E31F76F-74C3-47F1-9550-E041EEDC5FBB}_is1'
work=$(mktemp -d)
cleanup() {
  "$wine" reg delete "$key" /f >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
"$wine" reg add "$key" /v DllX64Location /t REG_SZ /d "Z:${fake//\//\\}" /f >/dev/null

# The example file of the tests, byte for byte.
python3 - "$root/tests/support/ExampleSettings.h" "$work/example.ini" <<'PY'
import ast, re, sys
text = open(sys.argv[1]).read()
body = text[text.index("kExampleSettingsFile[] ="):]
body = body[:body.index(";")]
value = "".join(ast.literal_eval(s) for s in re.findall(r'"(?:[^"\\]|\\.)*"', body))
open(sys.argv[2], "w", newline="").write(value)
PY
cp "$exe" "$work/zorvan.exe"
cp "$work/example.ini" "$work/zorvan.ini"

failures=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }

# The registry's server, whose desktop has no display, ends before the program's starts.
"$wineserver" -w
export WINE="$wine" WINESERVER="$wineserver" WORK="$work" ROOT="$root" ZORVAN_FAKE_VJOY_LOG="$work/vjoy.log"
xvfb-run -a -s "-screen 0 1024x900x24" bash -c '
  set -euo pipefail
  "$WINE" "$WORK/zorvan.exe" & pid=$!
  "$ROOT/scripts/xwindow.py" wait Zorvan 60
  sleep 3
  # Read at the start; gone now, so that only Save Settings can bring it back.
  rm "$WORK/zorvan.ini"
  # Save Settings, at its place in the general settings, counted from the bottom.
  "$ROOT/scripts/xwindow.py" click Zorvan 402 -123
  sleep 2
  "$ROOT/scripts/xwindow.py" close Zorvan
  rc=0; wait $pid || rc=$?
  echo "$rc" > "$WORK/exit"
'
check "vJoy device 1 was checked and acquired" 'grep -q "^vJoyEnabled 0" "$work/vjoy.log" && grep -q "^AcquireVJD 1" "$work/vjoy.log"'
check "Save Settings wrote the example file byte for byte" 'cmp -s "$work/example.ini" "$work/zorvan.ini"'
check "the program ended with status 0 when its window closed" '[ "$(cat "$work/exit")" = 0 ]'

# A file that cannot be read: its box, titled after the program.
printf '[Main]\n[Mapping 0]\n0=Joy01,AxsXY,Joy02,Axs00,False,True\n' > "$work/zorvan.ini"
"$wineserver" -w
xvfb-run -a -s "-screen 0 1024x900x24" bash -c '
  "$WINE" "$WORK/zorvan.exe" & pid=$!
  rc=0; "$ROOT/scripts/xwindow.py" wait zorvan 60 || rc=$?
  "$ROOT/scripts/xwindow.py" shot zorvan "$WORK/box.png" || rc=1
  kill $pid 2>/dev/null; "$WINESERVER" -k 2>/dev/null || true
  echo "$rc" > "$WORK/box"
' || true
check "a load error shows its box" '[ "$(cat "$work/box")" = 0 ] && [ -s "$work/box.png" ]'

echo "windows-program-test: $failures failed"
[ "$failures" -eq 0 ]
