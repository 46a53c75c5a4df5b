#!/usr/bin/env bash
# Builds Ledra and runs the whole test suite on Qt's offscreen platform.
# LEDRA_SANITIZE=1 builds with the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

SANITIZE=OFF
BUILD_DIR=build-test
if [ "${LEDRA_SANITIZE:-0}" = "1" ]; then
  SANITIZE=ON
  BUILD_DIR=build-test-asan
fi
JOBS=$(nproc)

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDRA_SANITIZE="$SANITIZE"
cmake --build "$BUILD_DIR" -j"$JOBS"

export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure -j"$JOBS" --timeout 600
