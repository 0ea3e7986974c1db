#!/usr/bin/env bash
# Builds Quilm with its tests and runs every test, offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh -DQUILM_BUILD_TESTS=ON
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j "$(nproc)"
