# Sourced: wine_vm_prefix FOLDER makes the wine prefix that the tests inside run-in-vm share,
# here where wineboot takes seconds rather than minutes, unless it is there already;
# wine_vm_prefix --new FOLDER makes it again. The machine's registry as wineboot left it is kept
# as system.reg.made, so that a test can start without the devices of earlier runs: wine 8
# cannot set up again a device whose set-up an earlier machine cut short.
wine_vm_prefix() {
  local again=""
  if [ "$1" = --new ]; then again=1; shift; fi
  local prefix=$1
  [ -z "$again" ] && [ -f "$prefix/system.reg.made" ] && return 0
  rm -rf "$prefix"
  mkdir -p "$prefix"
  WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -w
  cp "$prefix/system.reg" "$prefix/system.reg.made"
}
