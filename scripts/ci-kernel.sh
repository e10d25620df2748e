#!/usr/bin/env bash
# Runs the tests labelled "kernel" inside a small virtual machine with a real Linux input stack
# (/dev/uinput, evdev, joydev); this machine's own kernel has no uinput.
# Usage: ci-kernel.sh [build folder]   (default build/, configured here when it is not yet)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
vm=../shared/tools/run-in-vm
[ -f "$vm" ] || { echo "ci-kernel: $vm not found (a copy of shared/ must sit beside the clone)" >&2; exit 2; }

bash scripts/install-deps.sh
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target test_kernel -j "${JOBS:-2}"
cmake --build "$build" --target test_kernel_harness test_kernel_e2e -j "${JOBS:-2}"

# Inside the machine uinput is there, so a skip would hide a fault: make it a failure. A loaded
# host slows the machine by ten times: the limit leaves it that room.
bash "$vm" --timeout 1800 -- env ZORVAN_REQUIRE_UINPUT=1 ctest --test-dir "$build" -L kernel -V --no-tests=error
