#!/usr/bin/env bash
# The hiding rule as a Windows game under wine meets it, inside run-in-vm with udevd running:
# the helper installs the rule for one stick; a game's two ways of listing joysticks (the
# multimedia service and DirectInput 8, through joy_list.exe) then offer the program's virtual
# joystick and a stick the rule does not name, never the hidden stick, while the Linux program
# relays the hidden stick's moves to the game through its virtual joystick.
#
#   windows-hide-test.sh [Windows build folder] [Linux build folder]
#
# Exits 0 when every check passed, 1 when one failed, 77 when it cannot run here; it says why.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != --guest ]; then
  build=${1:-build-win}
  linux=${2:-build}
  vm=$root/../shared/tools/run-in-vm
  skip() { echo "windows-hide-test: skipped: $*"; exit 77; }
  [ -f "$vm" ] || skip "$vm not found (a copy of shared/ must sit beside the clone)"
  [ -f "$root/$build/tests/platform_windows/joy_list.exe" ] || skip "$build/tests/platform_windows/joy_list.exe is not built"
  [ -f "$root/$linux/CMakeCache.txt" ] ||
    cmake -S "$root" -B "$root/$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/$linux" --target zorvan zorvan_stick_tool zorvan-hide-rule-helper -j "${JOBS:-2}" >/dev/null
  source "$root/scripts/wine-vm.sh"
  wine_vm_prefix "$root/$build/wine-vm"
  start=$(date +%s)
  rc=0
  bash "$vm" --timeout "${ZORVAN_HIDE_TIMEOUT:-1800}" --dir "$root" -- \
    bash scripts/windows-hide-test.sh --guest "$build" "$linux" || rc=$?
  echo "windows-hide-test: $(( $(date +%s) - start )) s in all (the machine included)"
  exit "$rc"
fi

# ---- Inside the machine, as root, with this checkout read-write at the same path.
build=$2
linux=$3
source "$root/scripts/wine-vm.sh"
wine_vm_guest "$root" "$build" hide-test "${ZORVAN_HIDE_WINEDEBUG:-err+all}"
stage=/tmp/zorvan-hide # Windows images run from the machine's memory (see windows-relay-test.sh)
rm -rf "$stage"
mkdir -p "$stage/linux"
cp "$root/$build/tests/platform_windows/joy_list.exe" "$stage/"

# No device of an earlier run: the rule's test begins where wineboot left the machine.
cp "$WINEPREFIX/system.reg.made" "$WINEPREFIX/system.reg"

pids=()
cleanup() {
  "$server" -k 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# 1. udev as a desktop has it, and the rule for the stick at zorvan-test/wine-hidden, written by
# the helper itself. The machine's root is read-only: the rules folder gets a memory of its own.
mount -t tmpfs rules /etc/udev/rules.d
/lib/systemd/systemd-udevd --daemon >"$work/udevd.log" 2>&1
for _ in $(seq 1200); do [ -e /run/udev/control ] && break; sleep 0.1; done
[ -e /run/udev/control ] || { echo "FAILED: udevd did not start"; cat "$work/udevd.log"; exit 1; }
# Its socket is there before it listens to the kernel; here udevadm takes itself for one in a
# chroot and would ignore the request.
SYSTEMD_IGNORE_CHROOT=1 udevadm control --ping --timeout=300 ||
  { echo "FAILED: udevd does not answer"; cat "$work/udevd.log"; exit 1; }
hex() { printf %s "$1" | od -An -tx1 | tr -d ' \n'; }
hidden_name="Zorvan Hidden Stick" hidden_place=zorvan-test/wine-hidden
shown_name="Zorvan Shown Stick" shown_place=zorvan-test/wine-shown
"$root/$linux/src/helper/zorvan-hide-rule-helper" install \
  "1209:5a01:place:$(hex "$hidden_place"):$(hex "$hidden_name")" >"$work/helper.log" 2>&1 ||
  { echo "FAILED: the helper did not install the rule"; cat "$work/helper.log"; exit 1; }
check "the helper wrote the rule for the hidden stick" \
  'grep -q "ATTRS{phys}==\"$hidden_place\"" /etc/udev/rules.d/72-zorvan-hidden-sticks.rules'
# What the helper asked of udevd, udevadm here ignored too (as above): udevd reads its rules
# again, so that a stick plugged in next meets the rule.
SYSTEMD_IGNORE_CHROOT=1 udevadm control --reload
say "rule installed"

# 2. The game first: SDL 2.26 (wine's joystick bus) leaves out a hidden stick plugged in while
# it runs, and still lists one that was there when it started (the README says so).
list=$work/list.log
"$server" -p
"$wine" "$stage/joy_list.exe" 900 >"$list" 2>"$work/list.err" &
pids+=($!)
# The look numbers that have ended, newest last.
looks() { tr -d '\r' <"$list" | sed -n 's/^end \([0-9]*\)$/\1/p'; }
# The lines of look N.
look() { tr -d '\r' <"$list" | sed -n "/^look $1\$/,/^end $1\$/p"; }
first_end=$(( $(date +%s) + 600 ))
until [ -n "$(looks)" ]; do
  if [ "$(date +%s)" -gt "$first_end" ]; then
    echo "FAILED: joy_list.exe listed nothing"; tail -n 30 "$work/list.err"; cat "$list"; exit 1
  fi
  sleep 0.5
done
say "the game lists: $(look "$(looks | tail -n 1)" | grep -c '^winmm\|^dinput') joysticks"

# 3. The hidden stick, the program relaying it (its X to virtual X), and a stick the rule does
# not name.
# plug NAME PLACE IN OUT: a stick tool on two pipes, its input held open on descriptor IN and
# its output read on descriptor OUT; sets `node` to the stick's event node.
plug() {
  local name=$1 place=$2 in=$3 out=$4 line
  mkfifo "$stage/$in.in" "$stage/$in.out" # 9p makes no pipes: in the memory
  "$root/$linux/tests/kernel_e2e/zorvan_stick_tool" "$name" "$place" <"$stage/$in.in" >"$stage/$in.out" &
  pids+=($!)
  eval "exec $in>\"\$stage/\$in.in\" $out<\"\$stage/\$in.out\""
  while read -r -t 120 line <&"$out"; do
    case "$line" in
      ready*) node=${line#ready }; return 0 ;;
    esac
  done
  echo "FAILED: $name did not appear" >&2
  return 1
}
plug "$hidden_name" "$hidden_place" 5 6 || exit 1
hidden_node=$node
for _ in $(seq 1200); do
  udevadm info --query=property --name="$hidden_node" 2>/dev/null | grep -q '^ZORVAN_HIDDEN_JOYSTICK=1$' && break
  sleep 0.1
done
check "udev marked the hidden stick as the rule says" \
  'udevadm info --query=property --name="$hidden_node" | grep -q "^ZORVAN_HIDDEN_JOYSTICK=1$"'
cp "$root/$linux/src/ui/zorvan" "$stage/linux/zorvan"
cat >"$stage/linux/zorvan.ini" <<'INI'
[Main]
Ver=1
Active=1
MappingCount=1
ActiveMapping=0
PollInterval=10
SwitchThreshold=5
IndicationCounter=0
IndicationStep=1
[Mapping 0]
0=Joy00,Axs00,Joy01,Axs00,False,True
INI
(cd "$stage/linux" && QT_QPA_PLATFORM=offscreen SDL_JOYSTICK_DISABLE_UDEV=1 exec ./zorvan) >"$work/zorvan.log" 2>&1 &
program=$!
pids+=("$program")
plug "$shown_name" "$shown_place" 7 8 || exit 1
say "sticks plugged, the program started"

# 4. A look in which both ways list the virtual joystick and the shown stick.
has() { grep -q "^$1 .*name=\"$2\"" <<<"$3"; }
# The multimedia service names every joystick after wine's driver: there the ids tell them apart.
has_ids() { grep -q "^$1 .* vid=0x$2 pid=0x$3 " <<<"$4"; }
complete=""
end=$(( $(date +%s) + 600 ))
while [ -z "$complete" ] && [ "$(date +%s)" -le "$end" ]; do
  for n in $(looks); do
    l=$(look "$n")
    if has_ids winmm dead bef0 "$l" && has dinput "Zorvan Virtual Joystick" "$l" &&
       has_ids winmm 1209 5a01 "$l" && has dinput "$shown_name" "$l"; then complete=$n; fi
  done
  [ -n "$complete" ] || sleep 0.5
done
if [ -z "$complete" ]; then
  echo "FAILED: no look showed both the virtual joystick and the shown stick; the last:"
  udevadm info --query=property --name="$node" | sed 's/^/  shown stick: /'
  tail -n 60 "$work/list.err"
  look "$(looks | tail -n 1)"
  tail -n 20 "$work/zorvan.log"
  exit 1
fi
say "look $complete:"
look "$complete" | sed 's/^/  /'
seen=$(look "$complete")
check "the multimedia service lists the virtual joystick and one stick of the hidden one's kind" \
  '[ "$(grep -c "^winmm .* vid=0xdead pid=0xbef0 " <<<"$seen")" = 1 ] && [ "$(grep -c "^winmm .* vid=0x1209 pid=0x5a01 " <<<"$seen")" = 1 ]'
check "DirectInput 8 lists the virtual joystick and the shown stick, not the hidden one" \
  '[ "$(grep -c "^dinput " <<<"$seen")" = 2 ] && ! grep -q "$hidden_name" <<<"$seen"'
# Every later look too: a stick that turned up late would show there.
check "no look at all lists the hidden stick" '! grep -q "$hidden_name" "$list"'

# 5. The hidden stick's X reaches the game, through the virtual joystick only.
echo "axis 0 0" >&5
read -r -t 60 answer <&6 || answer="no answer"
[ "$answer" = ok ] || { echo "FAILED: the hidden stick did not move: $answer"; exit 1; }
virtual_x() { look "$1" | sed -n 's/^winmm [0-9]* .* vid=0xdead pid=0xbef0 x=\([0-9]*\)$/\1/p'; }
moved=""
end=$(( $(date +%s) + 300 ))
while [ -z "$moved" ] && [ "$(date +%s)" -le "$end" ]; do
  for n in $(looks); do
    [ "$n" -gt "$complete" ] || continue
    x=$(virtual_x "$n")
    [ -n "$x" ] && [ "$x" -lt 1000 ] && moved=$n
  done
  [ -n "$moved" ] || sleep 0.5
done
check "the hidden stick's move reached the game as the virtual joystick's X (look ${moved:-none})" '[ -n "$moved" ]'
check "the program is still running" 'kill -0 "$program" 2>/dev/null'
if [ "$failures" -ne 0 ]; then
  echo "--- the last look"; look "$(looks | tail -n 1)"
  echo "--- the program's log"; tail -n 20 "$work/zorvan.log"
  echo "--- wine's errors"; tail -n 20 "$work/list.err"
fi
echo "windows-hide-test: $failures failed"
[ "$failures" -eq 0 ]
