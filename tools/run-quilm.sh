#!/usr/bin/env bash
# Builds Quilm and starts it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh -DQUILM_BUILD_TESTS=OFF
exec ./build/src/quilm "$@"
