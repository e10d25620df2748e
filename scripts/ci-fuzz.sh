#!/usr/bin/env bash
# Builds the settings reader's fuzz target with clang, libFuzzer and the address and
# undefined-behaviour sanitizers in its own folder, and runs it from the seed files.
# Usage: ci-fuzz.sh [seconds]   (60 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz

bash scripts/install-deps.sh clang libclang-rt-14-dev

# Our libraries get the coverage hooks too, so that the fuzzer sees inside the reader.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" \
  -DZORVAN_BUILD_UI=OFF -DZORVAN_BUILD_FUZZ=ON
cmake --build "$build" -j 2 --target settings_reader_fuzz

corpus="$build/corpus/settings_reader"
mkdir -p "$corpus"
cp fuzz/seeds/settings_reader/* "$corpus/"
# Each run writes and reads small files: a memory-backed folder and a small quarantine keep
# the run count up.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
ASAN_OPTIONS=quarantine_size_mb=16:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/settings_reader_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus"
