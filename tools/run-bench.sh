#!/usr/bin/env bash
# Builds the benchmarks optimised into ./build-bench and runs the one named (all of them without a name).
# Usage: [JOBS=n] bash tools/run-bench.sh [bench_resmed ...] [-- benchmark arguments]
# JOBS limits the parallel compile jobs (default 3: the machine is shared).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILM_BUILD_TESTS=OFF -DQUILM_BUILD_BENCH=ON
names=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do names+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
if [ ${#names[@]} -eq 0 ]; then
    for f in bench/bench_*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
cmake --build build-bench -j"${JOBS:-3}" --target "${names[@]}"
for n in "${names[@]}"; do
    echo "== $n"
    ./build-bench/bench/"$n" "$@"
done
