#!/usr/bin/env bash
# Checks the packages of windows-package.sh under wine, in a fresh wine prefix: a silent install
# puts the program, its README, the uninstaller, the Start-menu entry and the Add/Remove Programs
# entry in place; a silent uninstall takes exactly those away and leaves the user's settings.
# Also checks what the portable zip holds. Usage: windows-package-test.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-win}")
bash scripts/install-deps.sh wine64 unzip

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=zorvan-$version-win64
setup=$build/zorvan-setup.exe
zip=$build/$name.zip
packed=$build/package/$name/zorvan.exe # what both packages hold
for f in "$setup" "$zip" "$packed"; do
  [ -f "$f" ] || { echo "windows-package-test: $f is missing; run windows-package.sh first" >&2; exit 1; }
done

failed=0
check() { # what, then a command that succeeds when it holds
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=$((failed + 1)); fi
}
absent() { [ ! -e "$1" ]; }

# The zip: one folder with the program and its README, nothing else.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
check "the zip holds $name/ with zorvan.exe and README.txt" \
  test "$listed" = "$name/ $name/README.txt $name/zorvan.exe "
unzip -q "$zip" -d "$tmp/zip"
check "the zip's zorvan.exe is the program" cmp -s "$tmp/zip/$name/zorvan.exe" "$packed"
check "the zip's README has Windows line ends" grep -q $'\r$' "$tmp/zip/$name/README.txt"
readme=$tmp/zip/$name/README.txt
check "the zip's README puts the settings beside zorvan.exe" grep -qF 'Beside zorvan.exe' "$readme"
check "the zip's README names the installed program's place" grep -qF '%APPDATA%\Zorvan\zorvan.ini' "$readme"
check "the zip's README names the signed vJoy 2.2.x" grep -qF 'vJoy 2.2.x' "$readme"

# The program's icon: each image of the icon file is stored whole in the program's and the
# installer's resources.
icon=$build/src/win32/generated/zorvan.ico
holds_icon() {
  python3 - "$icon" "$1" <<'PY'
import struct, sys
icon, exe = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
count = struct.unpack_from("<H", icon, 4)[0]
images = [struct.unpack_from("<II", icon, 6 + 16 * i + 8) for i in range(count)]
sys.exit(0 if count and all(icon[offset:offset + size] in exe for size, offset in images) else 1)
PY
}
check "zorvan.exe carries the program's icon" holds_icon "$packed"
check "the installer carries the program's icon" holds_icon "$setup"

# A machine where Zorvan never was, without the browser and .NET installers.
export WINEPREFIX=$build/wine-package WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64) # Debian keeps wine64 off PATH
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
"$wine" wineboot --init >/dev/null 2>&1 || true
"$wineserver" -w

unix() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
winvar() { "$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvan'
registered() { "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | grep -qF "$2"; }
unregistered() { ! "$wine" reg query "$key" >/dev/null 2>&1; }

programs=$(winvar ProgramW6432)
instdir="$programs\\Zorvan"
dir=$(unix "$instdir")
menu="$(unix "$(winvar ProgramData)")/Microsoft/Windows/Start Menu/Programs/Zorvan.lnk"
settings="$(unix "$(winvar APPDATA)")/Zorvan/zorvan.ini"
[ -n "$programs" ] && [ -n "$dir" ] || { echo "windows-package-test: wine names no Program Files" >&2; exit 1; }

install() {
  local rc=0
  "$wine" "$setup" /S || rc=$?
  check "the silent install ends with status 0" test "$rc" -eq 0
}
# The uninstaller copies itself to the temporary folder, starts that copy and returns at once:
# wait until no program of the prefix runs any more.
uninstall() {
  local rc=0
  "$wine" "$instdir\\uninstall.exe" /S || rc=$?
  "$wineserver" -w
  check "the silent uninstall ends with status 0" test "$rc" -eq 0
}

install
check "zorvan.exe is in $instdir" cmp -s "$dir/zorvan.exe" "$packed"
check "README.txt is beside it" test -s "$dir/README.txt"
check "the uninstaller is beside it" test -s "$dir/uninstall.exe"
check "the Start menu has Zorvan" test -s "$menu"
check "Add/Remove Programs lists Zorvan" registered DisplayName Zorvan
check "its entry has the version" registered DisplayVersion "$version"
check "its entry starts the uninstaller" registered UninstallString "\"$instdir\\uninstall.exe\""
check "its entry has the silent uninstall" registered QuietUninstallString "\"$instdir\\uninstall.exe\" /S"

# The user's settings, as the installed program keeps them.
mkdir -p "$(dirname "$settings")"
printf '[Main]\r\n' >"$settings"
uninstall
check "zorvan.exe is gone" absent "$dir/zorvan.exe"
check "README.txt is gone" absent "$dir/README.txt"
check "the uninstaller is gone" absent "$dir/uninstall.exe"
check "the program's folder is gone" absent "$dir"
check "the Start-menu entry is gone" absent "$menu"
check "Add/Remove Programs no longer lists Zorvan" unregistered
check "the settings in %APPDATA%\\Zorvan stay" test "$(cat "$settings")" = $'[Main]\r'

# Installed again, over those settings, and a settings file beside the program (an elevated
# start may write one there): the uninstaller takes only its own files.
install
check "the settings in %APPDATA%\\Zorvan survive a new install" test "$(cat "$settings")" = $'[Main]\r'
printf '[Main]\r\n' >"$dir/zorvan.ini"
uninstall
check "zorvan.exe is gone again" absent "$dir/zorvan.exe"
check "the uninstaller is gone again" absent "$dir/uninstall.exe"
check "a zorvan.ini beside the program stays" test -s "$dir/zorvan.ini"
check "Add/Remove Programs no longer lists Zorvan again" unregistered

echo "windows-package-test: checks failed: $failed"
[ "$failed" -eq 0 ]
