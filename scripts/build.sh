#!/usr/bin/env bash
# Installs what the build needs, builds the plug-in (VST3 and Standalone) and
# installs "Tesk Vanu (Beta).vst3" into ~/.vst3.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/release"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target TeskVanu_VST3 TeskVanu_Standalone
cmake --install "$build" --component plugin

echo
echo "VST3 bundle installed: $HOME/.vst3/Tesk Vanu (Beta).vst3"
echo "Standalone program:    $build/TeskVanu_artefacts/Release/Standalone/TeskVanu"
