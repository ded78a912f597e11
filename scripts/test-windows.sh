#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with MinGW-w64 and runs them under Wine,
# on a virtual X display. The end-to-end test uses the Linux host simulator, built here if
# the Linux build has not made it yet. Screenshots of the window land in
# build/win/screenshots as PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/ci/bin/orvo-host-sim ]]; then
  [[ -f build/ci/CMakeCache.txt ]] || cmake --preset ci
  cmake --build build/ci --target orvo-host-sim
fi
cmake --preset win
cmake --build --preset win
export WINEDEBUG=-all
# A fresh display for the run; every Wine process of the run shares it and the build's prefix.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset win -j2
for picture in build/win/screenshots/*.bmp; do
  convert "$picture" "${picture%.bmp}.png"
done
