#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs the whole suite.
# Tests that open windows run under a virtual X display.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/release"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"

# Sanitizer builds of the engine and editor tests and a short fuzzing run of the state
# restore; then the whole suite last, so that CTest's summary closes the run.
bash "$root/scripts/sanitize.sh"
bash "$root/scripts/fuzz.sh"

cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure
