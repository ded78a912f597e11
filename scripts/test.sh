#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, integration, offscreen GUI and end-to-end on
# Linux, the Debian package (built, installed, run and removed), then the Windows build,
# its tests and its installer under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh test
# Unformatted code fails the run before anything is built.
./scripts/check-format.sh
cmake --preset ci
cmake --build --preset ci
export QT_QPA_PLATFORM=offscreen
dbus-run-session -- ctest --preset ci
# A short run of every fuzz target from its seeds.
./scripts/fuzz.sh 30
./scripts/test-package.sh build/ci
./scripts/test-windows.sh
