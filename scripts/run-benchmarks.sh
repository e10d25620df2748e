#!/usr/bin/env bash
# Runs every benchmark executable (bench_*) of a build folder and prints its results.
# Fails when a benchmark reported an error (e.g. the relay phase allocated).
# Usage: run-benchmarks.sh <build dir>
set -euo pipefail
dir="${1:?usage: run-benchmarks.sh <build dir>}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
found=0
failed=0
for exe in "$dir"/bench/bench_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  found=1
  echo "== $(basename "$exe")"
  "$exe" --benchmark_counters_tabular=true | tee "$out"
  if grep -q "ERROR OCCURRED" "$out"; then failed=1; fi
done
# The window once more on an X server, as people run it: the display's cost there includes
# handing each frame to the server. Needs xvfb-run (installed with the build's dependencies).
if [ -x "$dir/bench/bench_window" ] && command -v xvfb-run >/dev/null; then
  echo "== bench_window on an X server (Xvfb)"
  xvfb-run -a -s "-screen 0 1024x900x24" env QT_QPA_PLATFORM=xcb "$dir/bench/bench_window" \
    --benchmark_filter='BM_Frame|BM_TimerRun/poll_ms:5/' --benchmark_counters_tabular=true | tee "$out"
  if grep -q "ERROR OCCURRED" "$out"; then failed=1; fi
fi
if [ "$found" -eq 0 ]; then
  echo "no benchmarks found in $dir/bench" >&2
  exit 1
fi
exit "$failed"
