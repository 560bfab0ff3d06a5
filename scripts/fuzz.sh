#!/usr/bin/env bash
# Builds the saved-state fuzz target with clang, libFuzzer and the address and
# undefined-behaviour sanitizers in build/fuzz, writes the seed states and
# fuzzes the state restore for the given number of seconds (default 60, as CI
# runs it). Anything found is left as build/fuzz/crash-* and fails the script.
#   scripts/fuzz.sh            # short run
#   scripts/fuzz.sh 3600       # an hour
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/fuzz"
seconds="${1:-60}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTESK_BUILD_FUZZ=ON -DTESK_BUILD_TESTS=OFF -DTESK_BUILD_BENCH=OFF
cmake --build "$build" --target state_fuzzer state_fuzz_seeds -j "${TESK_JOBS:-$(nproc)}"

rm -rf "$build/seeds"
mkdir -p "$build/seeds" "$build/corpus"
"$build/tests/fuzz/state_fuzz_seeds" "$build/seeds"

# New finds go to corpus/, which later runs start from.
# The same suppressions as the sanitizer builds; any other report stops the run.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
"$build/tests/fuzz/state_fuzzer" "$build/corpus" "$build/seeds" \
    -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$build/"
