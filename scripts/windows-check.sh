#!/usr/bin/env bash
# Cross-compiles the libraries below the window and their tests for Windows (mingw-w64) and
# runs every test program under wine; then, where the Windows program is built, packs it and
# tests the installer under wine; last, inside run-in-vm, the program relays a uinput stick
# through wine's joystick service (the Linux build folder holds the stick tool), and a game
# under wine lists what the hiding rule leaves it.
# Usage: windows-check.sh [build folder] [Linux build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
linux=${2:-build}

bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine64 python3 xvfb
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVAN_BUILD_UI=OFF
cmake --build "$build" -j "${JOBS:-2}"

# A wine of our own inside the build folder, without the browser and .NET installers.
export WINEPREFIX=$PWD/$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64) # Debian keeps wine64 off PATH
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
"$wine" wineboot --init >/dev/null 2>&1 || true

failed=0 total=0
while IFS= read -r exe; do
  echo "== $(basename "$exe") (wine)"
  log=$(mktemp)
  rc=0
  # On a virtual X server: the window's tests make real windows. Wine keeps its desktop for
  # as long as its server lives; a desktop made by the last program, or by wineboot without a
  # display, would refuse this program every window, so each program starts a server of its own.
  "$wineserver" -w
  (cd "$(dirname "$exe")" && xvfb-run -a "$wine" "$(basename "$exe")") >"$log" 2>&1 || rc=$?
  # The summary lines, any failure, and what the Windows backends report about this system.
  grep -E '^\[  (FAILED|SKIPPED) |^\[==========\] [0-9]+ tests? from .* ran|^\[  PASSED  \]|^(joystick service|id |executable )' "$log" || true
  ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran.*/\1/p' "$log" | tail -n 1)
  if [ "$rc" -ne 0 ] || [ -z "$ran" ]; then
    failed=$((failed + 1))
    [ -n "$ran" ] || tail -n 20 "$log"
  fi
  total=$((total + ${ran:-0}))
  rm -f "$log"
done < <(find "$build/tests" -name 'test_*.exe' | sort)
echo "windows-check: $total tests ran under wine; programs with failures: $failed"

# The windows' places and sizes at high DPI: at 144 and 192 dpi on a 2560 x 1440 screen, and at
# 192 dpi on what such a screen leaves beside a 96-pixel taskbar (wine's virtual screens have no
# taskbar), where both windows must scroll. Wine reads the DPI from the
# prefix when its server starts; the prefix is given back its default afterwards.
dpi_key='HKCU\Control Panel\Desktop'
for run in "144 2560x1440" "192 2560x1440" "192 2560x1344"; do
  read -r dpi screen <<<"$run"
  echo "== test_win32.exe at $dpi dpi on $screen (wine)"
  "$wineserver" -w
  "$wine" reg add "$dpi_key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  "$wineserver" -w
  log=$(mktemp)
  rc=0
  (cd "$build/tests/win32" && xvfb-run -a -s "-screen 0 ${screen}x24" "$wine" test_win32.exe \
    --gtest_filter='Win32LayoutTest.*') >"$log" 2>&1 || rc=$?
  grep -E '^\[  FAILED  \] |^at [0-9]+ dpi|^the (page|window) |^\[  PASSED  \]' "$log" | sort -u || true
  if [ "$rc" -ne 0 ] || ! grep -q "^at $dpi dpi" "$log"; then
    failed=$((failed + 1))
    tail -n 20 "$log"
  fi
  rm -f "$log"
done
"$wineserver" -w
"$wine" reg delete "$dpi_key" /v LogPixels /f >/dev/null 2>&1 || true
"$wineserver" -w

# The program as a whole, then the installer and the zip.
program=0
bash scripts/windows-program-test.sh "$build" || program=1
package=0
if [ -f "$build/src/win32/zorvan.exe" ]; then
  bash scripts/windows-package.sh "$build" && bash scripts/windows-package-test.sh "$build" || package=1
else
  echo "windows-check: skipped the package test: $build/src/win32/zorvan.exe is not built"
fi

# The relay end to end, where a machine with a real input stack is at hand.
relay=0
if [ -f ../shared/tools/run-in-vm ]; then
  bash scripts/windows-relay-test.sh "$build" "$linux" || relay=$?
  if [ "$relay" -eq 77 ]; then
    echo "windows-check: the relay test did not run (its reason is above)"
    relay=0
  fi
else
  echo "windows-check: skipped the relay test: ../shared/tools/run-in-vm not found (a copy of shared/ must sit beside the clone)"
fi
# And what a game under wine lists once the hiding rule is installed.
hide=0
bash scripts/windows-hide-test.sh "$build" "$linux" || hide=$?
if [ "$hide" -eq 77 ]; then
  echo "windows-check: the hiding rule's test under wine did not run (its reason is above)"
  hide=0
fi
[ "$failed" -eq 0 ] && [ "$program" -eq 0 ] && [ "$package" -eq 0 ] && [ "$relay" -eq 0 ] && [ "$hide" -eq 0 ]
