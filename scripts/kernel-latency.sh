#!/usr/bin/env bash
# Measures stick-to-virtual-joystick latency through a real kernel, inside the same small virtual
# machine as the kernel tests: the program's relay at poll intervals of 1 ms and 5 ms beside an
# event-driven forwarder (the floor). The machine emulates its processor, so only the ratios
# carry over to real hardware.
# Usage: kernel-latency.sh [build folder]   (default build/, configured here when it is not yet)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
vm=../shared/tools/run-in-vm
[ -f "$vm" ] || { echo "kernel-latency: $vm not found (a copy of shared/ must sit beside the clone)" >&2; exit 2; }

bash scripts/install-deps.sh
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target zorvan_kernel_latency -j "${JOBS:-2}"
bash "$vm" --timeout 900 -- "$build/tests/kernel_e2e/zorvan_kernel_latency" --benchmark_counters_tabular=true
