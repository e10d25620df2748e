#!/usr/bin/env bash
# Measures stick-to-virtual-joystick latency through a real kernel, inside the same small virtual
# machine as the kernel tests: the program's relay at poll intervals of 1, 5 and 20 ms beside an
# event-driven forwarder (the floor), first in rounds, then running at once with two floors (a
# blocking read, an epoll wait) and moved in turns. The machine emulates its processor, so only
# the ratios carry over to real hardware; the whole takes about 5 minutes. Then what the program costs: wake-ups while minimized with the sticks
# still, and processor time while a stick moves at 500 reports a second, beside the floor. Last,
# the program at its largest: sixteen sticks at 250, 500 and 1000 reports a second each, and the
# system calls and the user-space instructions the relay's thread spends per frame beside the
# floor's, counted (strace, callgrind).
# Usage: kernel-latency.sh [build folder]   (default build/, configured here when it is not yet)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
vm=../shared/tools/run-in-vm
[ -f "$vm" ] || { echo "kernel-latency: $vm not found (a copy of shared/ must sit beside the clone)" >&2; exit 2; }

bash scripts/install-deps.sh strace valgrind
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target zorvan_kernel_latency zorvan_kernel_cost zorvan_kernel_scale zorvan_kernel_count zorvan_kernel_instructions -j "${JOBS:-2}"
bash "$vm" --timeout 1800 -- bash -c "'$build/tests/kernel_e2e/zorvan_kernel_latency' --benchmark_counters_tabular=true && '$build/tests/kernel_e2e/zorvan_kernel_cost' --benchmark_counters_tabular=true && '$build/tests/kernel_e2e/zorvan_kernel_scale' && '$build/tests/kernel_e2e/zorvan_kernel_count' && '$build/tests/kernel_e2e/zorvan_kernel_instructions'"
