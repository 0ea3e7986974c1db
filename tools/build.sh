#!/usr/bin/env bash
# Configures and builds Quilm into ./build (tests included unless QUILM_BUILD_TESTS=OFF is passed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja "$@"
cmake --build build
