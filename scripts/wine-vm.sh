# Sourced by the tests that run Windows programs inside run-in-vm.
#
# On the host: wine_vm_prefix FOLDER makes the wine prefix that the tests inside run-in-vm share,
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

# Inside the machine, as root, with the checkout read-write at the same path: wine_vm_guest
# ROOT BUILD NAME WINEDEBUG goes to ROOT, makes an empty work folder BUILD/NAME (`work`), points
# wine at the shared prefix, and gives `say` (a line with the seconds so far), `check WHAT TEST`
# (ok or FAILED, counted in `failures`), `wine` and `server`.
wine_vm_guest() {
  cd "$1" || return 1
  t0=$(date +%s)
  say() { echo "[$(( $(date +%s) - t0 )) s] $*"; }
  failures=0
  check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }
  work=$1/$2/$3
  rm -rf "$work"
  mkdir -p "$work"
  export WINEPREFIX=$1/$2/wine-vm
  export WINEDEBUG=$4
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  wine=/usr/lib/wine/wine64 # Debian keeps them off PATH
  server=/usr/lib/wine/wineserver
}
