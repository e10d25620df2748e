#!/usr/bin/env bash
# Builds the Windows program with mingw-w64 (as windows-check.sh does) and packs it twice, into
# the build folder: zorvan-setup.exe (NSIS) and the portable zorvan-<version>-win64.zip.
# Usage: windows-package.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-win}")

bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix nsis zip
# The same options as windows-check.sh, so that both share one build folder.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVAN_BUILD_UI=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}"

exe=$build/src/win32/zorvan.exe
if [ ! -f "$exe" ]; then
  echo "windows-package: $exe is not built, so there is nothing to pack" >&2
  exit 1
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "windows-package: no project version in $build/CMakeCache.txt" >&2; exit 1; }
# Windows wants four numbers in a file's version.
version4=$version
while [ "$(tr -cd . <<<"$version4" | wc -c)" -lt 3 ]; do version4=$version4.0; done

stage=$build/package
name=zorvan-$version-win64
rm -rf "$stage"
mkdir -p "$stage/$name"
# The program without its debugging information; the build keeps the full one.
x86_64-w64-mingw32-strip -o "$stage/$name/zorvan.exe" "$exe"
# Notepad and the installer's page read CRLF text.
{ sed "s/@VERSION@/$version/" packaging/windows/README.txt; cat packaging/windows/vjoy.txt; } |
  sed 's/$/\r/' >"$stage/$name/README.txt"
sed 's/$/\r/' packaging/windows/vjoy.txt >"$stage/vjoy.txt"

setup=$build/zorvan-setup.exe
zip=$build/$name.zip
makensis -V2 -DVERSION="$version" -DVERSION4="$version4" -DEXE="$stage/$name/zorvan.exe" \
  -DREADME="$stage/$name/README.txt" -DVJOY="$stage/vjoy.txt" -DICON="$build/src/win32/generated/zorvan.ico" \
  -DOUTFILE="$setup" \
  packaging/windows/zorvan.nsi
rm -f "$zip"
(cd "$stage" && zip -q -X -r "$zip" "$name")
echo "windows-package: $setup and $zip"
