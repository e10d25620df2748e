#!/usr/bin/env bash
# The README's way to watch the window on a machine without a display: make run
# (scripts/run.sh) starts the program on a virtual X display and prints the lines that take a
# picture of the window, watch it over VNC and close it. Each line is taken from what run.sh
# prints and run as printed, from another folder and without the display's variables, as in
# another terminal: the picture must be a PNG, x11vnc must reach the display, and the close must
# end the program. The same picture without the printed authority file must be refused, as
# the display admits nobody else.
# Usage: HeadlessRunLines.sh RUN_SH BUILD_DIR   (xwindow.py runs on /usr/bin/python3)
set -euo pipefail
run_sh=$1
build=$2
for tool in xvfb-run x11vnc xauth; do
  command -v "$tool" >/dev/null || { echo "needs $tool"; exit 77; }
done
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || { echo "needs python3-xlib"; exit 77; }

# A sanitized build on a real X server meets leaks of the system's libraries, not its own.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")/.." && pwd)/lsan.supp"

work=$(mktemp -d)
run_pid=
vnc_pid=
cleanup() {
  [ -z "$vnc_pid" ] || kill "$vnc_pid" 2>/dev/null || true
  # run.sh and everything it started: its own process group.
  [ -z "$run_pid" ] || kill -- "-$run_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- what run.sh printed:"
  cat "$work/printed" || true
  exit 1
}
mkdir -m 700 "$work/runtime" "$work/elsewhere"

# Without a display, as on a server; a settings file of its own, so that nothing of the build
# folder's is read or written.
setsid env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XAUTHORITY \
  HOME="$work" XDG_RUNTIME_DIR="$work/runtime" \
  bash "$run_sh" "$build" --settings "$work/zorvan.ini" >"$work/printed" 2>&1 &
run_pid=$!

# The commands are the lines indented by four spaces.
for _ in $(seq 150); do
  grep -q ' close Zorvan$' "$work/printed" 2>/dev/null && break
  kill -0 "$run_pid" 2>/dev/null || fail "run.sh ended before it printed the lines"
  sleep 0.2
done
mapfile -t lines < <(sed -n 's/^    \(.*[^ ]\)$/\1/p' "$work/printed")
[ "${#lines[@]}" -eq 3 ] || fail "expected three command lines, found ${#lines[@]}"
shot=${lines[0]}
vnc=${lines[1]}
close=${lines[2]}
[[ "$shot" == *" shot Zorvan zorvan.png" ]] || fail "the first line takes no picture: $shot"
[[ "$vnc" == x11vnc\ * ]] || fail "the second line starts no x11vnc: $vnc"
[[ "$close" == *" close Zorvan" ]] || fail "the third line closes nothing: $close"

# Another terminal: its own folder, none of the display's variables.
as_printed() {
  (cd "$work/elsewhere" && env -u DISPLAY -u XAUTHORITY -u WAYLAND_DISPLAY HOME="$work" bash -c "$1")
}

# The window may still be on its way: the picture is tried until it is there.
for _ in $(seq 60); do
  as_printed "$shot" >"$work/shot.log" 2>&1 && break
  sleep 0.5
done
[ -s "$work/elsewhere/zorvan.png" ] || fail "no picture from: $shot ($(tail -n 3 "$work/shot.log"))"
[ "$(head -c 8 "$work/elsewhere/zorvan.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "zorvan.png is no PNG"
echo "ok: $shot"

# Without the authority file the display refuses the same picture.
bare=$(sed 's/XAUTHORITY=[^ ]* //; s/zorvan\.png$/refused.png/' <<<"$shot")
[[ "$bare" != *XAUTHORITY* ]] || fail "could not take XAUTHORITY out of: $shot"
if as_printed "$bare" >"$work/bare.log" 2>&1; then
  fail "the display admits a client without its cookie: $bare"
fi
echo "ok: refused without the authority file: $bare"

# x11vnc serves the display once it says on which port; a refused display ends it first.
(cd "$work/elsewhere" && exec env -u DISPLAY -u XAUTHORITY -u WAYLAND_DISPLAY HOME="$work" \
  bash -c "exec $vnc") >"$work/vnc.log" 2>&1 &
vnc_pid=$!
for _ in $(seq 100); do
  grep -q '^PORT=' "$work/vnc.log" && break
  kill -0 "$vnc_pid" 2>/dev/null || break
  sleep 0.2
done
grep -q '^PORT=' "$work/vnc.log" || fail "x11vnc did not serve the display: $(grep -iE 'author|open|error' "$work/vnc.log" | head -n 3)"
kill "$vnc_pid" 2>/dev/null || true
wait "$vnc_pid" 2>/dev/null || true
vnc_pid=
echo "ok: $vnc"

# The close ends the program, and with it run.sh, cleanly.
as_printed "$close" || fail "the close line failed: $close"
for _ in $(seq 150); do
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$run_pid" 2>/dev/null && fail "the program still runs after: $close"
rc=0
wait "$run_pid" || rc=$?
run_pid=
[ "$rc" -eq 0 ] || fail "run.sh ended with status $rc after the close"
echo "ok: $close"
