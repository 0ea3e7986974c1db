#!/usr/bin/env bash
# Builds Quilm with its tests and runs every test, offscreen; then checks each test's time against
# its measured time (tools/check-test-times.cmake), also after a failed run, where a test that ran
# into its limit is named with it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh -DQUILM_BUILD_TESTS=ON
export QT_QPA_PLATFORM=offscreen
status=0
(cd build && ctest --output-on-failure -j "$(nproc)") || status=$?
cmake -DBUILD_DIR=build -P tools/check-test-times.cmake || status=1
exit "$status"
