#!/usr/bin/env bash
# The Windows program relaying end to end, inside run-in-vm, where wine sees uinput sticks:
# a uinput stick -> wine's joystick bus -> the multimedia joystick service -> zorvan.exe -> a
# fake vJoy interface (registered where vJoy's installer records its DLL) that logs every update.
# First the multimedia service alone is watched while the stick moves (winmm_probe.exe), which
# gives the exact values wine reports; then the program relays the same moves, and every update
# must carry those values scaled to the fake device's range, and the mapped buttons.
#
#   windows-relay-test.sh [Windows build folder] [Linux build folder]
#
# The Linux stick tool is built here when missing. Exits 0 when every check passed, 1 when one
# failed, 77 when it cannot run here (no run-in-vm, or a part not built); it says why.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != --guest ]; then
  build=${1:-build-win}
  linux=${2:-build}
  vm=$root/../shared/tools/run-in-vm
  skip() { echo "windows-relay-test: skipped: $*"; exit 77; }
  [ -f "$vm" ] || skip "$vm not found (a copy of shared/ must sit beside the clone)"
  for f in src/win32/zorvan.exe tests/platform_windows/winmm_probe.exe \
           tests/platform_windows/fake_vjoy/full/vJoyInterface.dll; do
    [ -f "$root/$build/$f" ] || skip "$build/$f is not built"
  done
  if [ ! -x "$root/$linux/tests/kernel_e2e/zorvan_stick_tool" ]; then
    [ -f "$root/$linux/CMakeCache.txt" ] ||
      cmake -S "$root" -B "$root/$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/$linux" --target zorvan_stick_tool -j "${JOBS:-2}" >/dev/null
  fi
  source "$root/scripts/wine-vm.sh"
  prefix=$root/$build/wine-vm
  wine_vm_prefix "$prefix"
  start=$(date +%s)
  # 75 from the machine: wine's desktop came up without its shell there, a race that the
  # emulated processors lose now and then; a new machine on a new prefix runs it again.
  for run in 1 2 3; do
    rc=0
    bash "$vm" --timeout "${ZORVAN_RELAY_TIMEOUT:-600}" --dir "$root" -- \
      bash scripts/windows-relay-test.sh --guest "$build" "$linux" || rc=$?
    [ "$rc" -eq 75 ] || break
    if [ "$run" -eq 3 ]; then
      echo "FAILED: wine's desktop shell did not come up in three machines"
      rc=1
      break
    fi
    echo "windows-relay-test: the machine starts again on a new prefix (run $((run + 1)))"
    wine_vm_prefix --new "$prefix"
  done
  echo "windows-relay-test: $(( $(date +%s) - start )) s in all (the machine included)"
  exit "$rc"
fi

# ---- Inside the machine, as root, with this checkout read-write at the same path.
build=$2
linux=$3
source "$root/scripts/wine-vm.sh"
# err+all keeps wine's own complaints in the log; +joystick, +hid and friends can be added
# through ZORVAN_RELAY_WINEDEBUG when the stick does not get through.
wine_vm_guest "$root" "$build" relay-test "${ZORVAN_RELAY_WINEDEBUG:-err+all}"

# The Windows images run from the machine's own memory: loaded from the shared working folder,
# zorvan.exe dies in its start-up under wine (a TLS callback read as the address of .data,
# then a stack overflow in the exception handlers), while the same file copied here runs.
stage=/tmp/zorvan-relay
rm -rf "$stage"
mkdir -p "$stage/vjoy"
cp "$root/$build/src/win32/zorvan.exe" "$root/$build/tests/platform_windows/winmm_probe.exe" "$stage/"
cp "$root/$build/tests/platform_windows/fake_vjoy/full/vJoyInterface.dll" "$stage/vjoy/"

pids=()
cleanup() {
  "$server" -k 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# 1. The stick, before anything of wine starts.
coproc STICK { "$root/$linux/tests/kernel_e2e/zorvan_stick_tool"; }
pids+=("$STICK_PID")
stick_in=${STICK[1]}
stick_out=${STICK[0]}
ready=""
while read -r -t 30 line <&"$stick_out"; do
  case "$line" in
    ready*) ready=$line; break ;;
    other*) echo "stick tool: $line (so the test stick may not be joystick 0)" ;;
  esac
done
[ -n "$ready" ] || { echo "FAILED: the uinput stick did not appear"; exit 1; }
say "stick: $ready"
stick() { # one command to the stick; it answers once the events are written
  local answer
  echo "$*" >&"$stick_in"
  read -r -t 10 answer <&"$stick_out" || answer="no answer"
  [ "$answer" = ok ] || { echo "FAILED: stick $*: $answer"; exit 1; }
}

# A window station for the program: a virtual X server of our own.
# It names its display once it takes clients; wine's desktop started before that has no window
# station, and the program could not make its window.
Xvfb -displayfd 5 -screen 0 1024x900x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAILED: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(cat "$work/display")

# Waits until FILE has more than N lines matching PATTERN; prints the last such line.
wait_line() {
  local file=$1 pattern=$2 count=$3 seconds=$4 end=$(( $(date +%s) + $4 ))
  while [ "$(date +%s)" -le "$end" ]; do
    if [ "$(grep -cE "$pattern" "$file" 2>/dev/null || true)" -gt "$count" ]; then
      grep -E "$pattern" "$file" | tail -n 1 | tr -d '\r' # a Windows program ends its lines so
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# The server and wine's own processes (services, the device drivers and with them the joystick
# bus) start once and stay for every program below; the first program pays for that.
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{8E31F76F-74C3-47F1-9550-E041EEDC5FBB}_is1'
fake=$stage/vjoy
probe_log=$work/probe.log
# The probe's window is wine's first, which starts the desktop's shell. A shell slower than
# wine's deadline for it leaves this server with a desktop on which no program gets a window:
# the run ends with 75, and the host starts the machine again.
"$server" -p
"$wine" reg add "$key" /v DllX64Location /t REG_SZ /d "Z:${fake//\//\\}" /f >"$work/reg.log" 2>&1
"$wine" "$stage/winmm_probe.exe" 900 >"$probe_log" 2>"$work/probe.err" &
probe=$!
pids+=("$probe")
no_shell() {
  echo "windows-relay-test: $1 found no desktop shell (wine's start-up race); its errors:"
  tail -n 30 "$2"
  exit 75
}
if ! wait_line "$probe_log" '^window ' 0 180 >/dev/null; then
  echo "FAILED: the probe of the multimedia service did not start; its errors:"
  tail -n 30 "$work/probe.err"
  exit 1
fi
grep -q '^window ok' "$probe_log" || no_shell "the probe" "$work/probe.err"
say "wine is up"

# The stick's X values, each far from the others and from the centre, and its buttons.
values=(0 16384 49151 65535)

# 2. The multimedia service alone: what wine reports for each move.
declare -A winmm_x
if ! wait_line "$probe_log" '^pos 0 ' 0 120 >/dev/null; then
  echo "FAILED: the multimedia service shows no joystick 0; what it shows:"
  cat "$probe_log"
  tail -n 30 "$work/probe.err"
  exit 1
fi
say "multimedia service: $(grep '^caps 0 ' "$probe_log")"
check "joystick 0 of the multimedia service is the uinput stick (its vendor and product)" \
  'grep -q "^caps 0 rc=0 .*mid=0x1209 pid=0x5a01 axes=6 buttons=8" "$probe_log"'
for v in "${values[@]}"; do
  n=$(grep -c '^pos 0 ' "$probe_log")
  stick axis 0 "$v"
  line=$(wait_line "$probe_log" '^pos 0 ' "$n" 20) || line=""
  x=$(sed -n 's/.* x=\([0-9]*\) .*/\1/p' <<<"$line")
  winmm_x[$v]=${x:-none}
  echo "stick X $v -> multimedia X ${x:-(no change seen)}"
done
n=$(grep -c '^pos 0 ' "$probe_log")
stick button 2 1
line=$(wait_line "$probe_log" '^pos 0 ' "$n" 20) || line=""
winmm_buttons=$(sed -n 's/.* buttons=\(0x[0-9a-f]*\)$/\1/p' <<<"$line")
stick button 2 0
echo "stick button 2 -> multimedia buttons ${winmm_buttons:-(no change seen)}"
# The identity within one step: wine passes the stick's range on.
followed() {
  local v x
  for v in "${values[@]}"; do
    x=${winmm_x[$v]}
    [ "$x" != none ] && [ $(( x > v ? x - v : v - x )) -le 1 ] || return 1
  done
}
check "the multimedia service followed the stick's X" followed
check "the multimedia service shows stick button 2 as its button 3 (bit 2)" '[ "$winmm_buttons" = 0x4 ]'
if [ "$failures" -ne 0 ]; then
  # Without the service's values the program's updates cannot be told right from wrong.
  echo "--- what the multimedia service showed"; cat "$probe_log"; tail -n 30 "$work/probe.err"
  exit 1
fi
say "probe done"

# 3. The program: X of joystick 0 to virtual X, its buttons 0 and 2 to virtual buttons 0 and 3;
# the relay on from the start.
cat >"$stage/zorvan.ini" <<'INI'
[Main]
Ver=1
Active=1
MappingCount=1
ActiveMapping=0
PollInterval=10
SwitchThreshold=5
IndicationCounter=30
IndicationStep=1
[Mapping 0]
0=Joy00,Axs00,Joy01,Axs00,False,True
[Buttons 0]
0=Joy00,Btn00
3=Joy00,Btn02
INI
vlog=$work/vjoy.log
# The fake's updates of device 1 (written by a Windows program: lines end in CR LF).
positions() { tr -d '\r' <"$vlog" | grep '^Position 1 ' || true; }
updates() { positions | wc -l; }
: >"$vlog"
# The probe runs on until the program relays, so that wine's session and its shell stay up.
(cd "$stage" && ZORVAN_FAKE_VJOY_LOG=$vlog exec "$wine" zorvan.exe) >"$work/zorvan.out" 2>&1 &
program=$!
pids+=("$program")
while ! wait_line "$vlog" '^Position 1 ' 0 5 >/dev/null && kill -0 "$program" 2>/dev/null &&
      [ $(( $(date +%s) - t0 )) -lt 400 ]; do :; done
if ! kill -0 "$program" 2>/dev/null && grep -q "explorer process failed to start" "$work/zorvan.out"; then
  no_shell "the program" "$work/zorvan.out"
fi
if ! wait_line "$vlog" '^Position 1 ' 0 150 >/dev/null; then
  echo "FAILED: the program sent nothing to vJoy device 1; its log:"
  cat "$vlog"
  tail -n 30 "$work/zorvan.out"
  exit 1
fi
say "the program relays: $(positions | head -n 1)"
kill "$probe" 2>/dev/null || true
wait "$probe" 2>/dev/null || true

# 0..65535 onto the fake's 0..32767, rounded to the nearest, as the program scales.
scaled() { echo $(( ($1 * 32767 + 65535 / 2) / 65535 )); }
# Waits for an update after the first N whose X and buttons are the ones given.
sent() {
  local n=$1 end=$(( $(date +%s) + 20 ))
  while [ "$(date +%s)" -le "$end" ]; do
    positions | tail -n +$(( n + 1 )) | grep -qE "^Position 1 $2 -?[0-9]+ $3\$" && return 0
    sleep 0.2
  done
  return 1
}
move() { # stick command, then the X and buttons the next updates must reach
  local n
  n=$(updates)
  stick "$1" "$2" "$3"
  check "$6" "sent $n $4 $5"
}
for v in "${values[@]}"; do
  [ "${winmm_x[$v]}" != none ] || continue
  want=$(scaled "${winmm_x[$v]}")
  move axis 0 "$v" "$want" 0x0 "stick X $v (multimedia ${winmm_x[$v]}) reached vJoy X as $want"
done
last=$(scaled "${winmm_x[65535]}")
move button 0 1 "$last" 0x1 "stick button 0 reached vJoy button 1 (bit 0)"
move button 2 1 "$last" 0x9 "stick buttons 0 and 2 reached vJoy buttons 1 and 4 (bits 0 and 3)"
move button 0 0 "$last" 0x8 "stick button 0 released: only vJoy button 4 (bit 3) stays"
move button 2 0 "$last" 0x0 "both released: vJoy shows no button"
check "the program never pressed a button it was not given" \
  '! positions | cut -d" " -f5 | grep -qvE "^0x(0|1|8|9)$"'
check "the program is still running" 'kill -0 "$program" 2>/dev/null'
say "program done; vJoy updates: $(updates)"
if [ "$failures" -ne 0 ]; then
  echo "--- vJoy log"; tail -n 40 "$vlog"
  echo "--- program output"; tail -n 30 "$work/zorvan.out"
fi
echo "windows-relay-test: $failures failed"
[ "$failures" -eq 0 ]
