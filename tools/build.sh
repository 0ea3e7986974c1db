#!/usr/bin/env bash
# Builds Quilm into ./build (tests included unless QUILM_BUILD_TESTS=OFF is passed).
# Usage: [BUILD_TARGET=name] bash tools/build.sh [cmake -D options]
# Configures only when ./build has no build files yet, or when a -D option given differs from the value
# the folder was configured with; otherwise the build step re-runs CMake by itself when a CMakeLists.txt
# changed. BUILD_TARGET builds that one target instead of everything.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
configure=0
[ -f build/build.ninja ] && [ -f build/CMakeCache.txt ] || configure=1
if [ "$configure" -eq 0 ]; then
    for option in "$@"; do
        case "$option" in
        -D*=*)
            setting="${option#-D}"
            key="${setting%%=*}"
            key="${key%%:*}"
            cached="$(grep -m1 "^${key}:" build/CMakeCache.txt || true)"
            [ -n "$cached" ] && [ "${cached#*=}" = "${setting#*=}" ] || configure=1
            ;;
        *) configure=1 ;;
        esac
    done
fi
if [ "$configure" -eq 1 ]; then
    cmake -S . -B build -G Ninja "$@"
fi
if [ -n "${BUILD_TARGET:-}" ]; then
    cmake --build build --target "$BUILD_TARGET"
else
    cmake --build build
fi
