#!/usr/bin/env bash
# Builds Quilm (only the program, configuring ./build the first time) and starts it; arguments go to the
# program. The window needs a display: on a machine without one, run it under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -f build/build.ninja ]; then
    BUILD_TARGET=quilm bash tools/build.sh
else
    BUILD_TARGET=quilm bash tools/build.sh -DQUILM_BUILD_TESTS=OFF
fi
exec ./build/src/quilm "$@"
