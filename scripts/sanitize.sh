#!/usr/bin/env bash
# Builds the engine test programs, the window tests and the host-level stress
# test (with the plug-in bundle it loads) under AddressSanitizer with
# UndefinedBehaviorSanitizer (build/asan), and the same without the window
# tests under ThreadSanitizer (build/tsan), and runs them; the first report
# fails the run. Left out: the other in-host tests, which the release suite
# runs; and the allocation test, which replaces malloc, as the sanitizers
# themselves do. The window tests run on one thread, so ThreadSanitizer would
# only add build time.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs="${TESK_JOBS:-$(nproc)}"
skip='host_tests|realtime_tests|standalone_smoke'

bash "$root/scripts/install-deps.sh"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/ubsan.supp"
# JUCE's plug-in client holds more locks at once than TSan's deadlock
# detector can track (it stops with an internal CHECK), so that detector is off.
export TSAN_OPTIONS="halt_on_error=1:detect_deadlocks=0:suppressions=$root/scripts/tsan.supp"

# run <build folder> <sanitizers> <test programs left out, as a regex alternation>
run() {
    local dir="$root/build/$1" sanitizers="$2" leftOut="^($3)\$"
    # Debug: the quickest to compile, with JUCE's assertions and leak checks on.
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DTESK_SANITIZE="$sanitizers" -DTESK_BUILD_BENCH=OFF
    local programs
    programs=$(ctest --test-dir "$dir" -N | sed -n 's/^ *Test *#[0-9]*: //p' | grep -Ev "$leftOut")
    # shellcheck disable=SC2086 # one target per word
    cmake --build "$dir" -j "$jobs" --target $programs
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" -E "$leftOut" --output-on-failure
}

run asan address,undefined "$skip"
run tsan thread "$skip|editor_tests"
