#!/usr/bin/env bash
# Makes the data of earlier releases that the upgrade tests open (tests/data/releases).
# Usage: bash tools/releaseFixtures/make.sh cards [card...]      the cards, written by this tree's builders (HEAD)
#        bash tools/releaseFixtures/make.sh <commit> [card...]   the cards stored by that commit's build
# Naming cards makes those alone and leaves the others as they are.
# Each run builds in a worktree of the commit under /tmp, with one file of this folder copied in as
# an extra test of that commit (never committed there), built against that commit's own harness.
# The worktree stays for the next run; remove it with `git worktree remove --force <folder>`.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$(pwd)"
releases="$repo/tests/data/releases"
what="${1:?usage: make.sh cards|<commit> [card...]}"
shift
only=("$@")

if [ "$what" = cards ]; then
    commit="$(git rev-parse --short HEAD)"
    source=writeCards.cpp
    test=tst_releaseWriteCards
else
    commit="$(git rev-parse --short "$what^{commit}")"
    source=storeCards.cpp
    test=tst_releaseStoreCards
fi

tree="/tmp/quilm-release-$commit"
if [ ! -d "$tree" ]; then
    git worktree add --detach "$tree" "$commit"
fi
[ "$(git -C "$tree" rev-parse --short HEAD)" = "$commit" ] || { echo "$tree is not at $commit" >&2; exit 1; }
cp "$repo/tools/releaseFixtures/$source" "$tree/tests/DormLib/loaders/$test.cpp"
# Only the one target: another build may share the machine.
(cd "$tree" && BUILD_TARGET="$test" CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}" \
    bash tools/build.sh -DQUILM_BUILD_TESTS=ON)

# Run from a folder of its own: nothing it leaves lands in the repository.
run="$(mktemp -d)"
trap 'rm -rf "$run"' EXIT
if [ "$what" = cards ]; then
    out="$releases/cards"
    mkdir -p "$out"
    # The writer's functions are named after the cards, in camel case ("resmed-spring": resmedSpring).
    functions=()
    for card in "${only[@]}"; do
        functions+=("$(echo "$card" | sed -E 's/-([a-z])/\U\1/g')")
    done
    (cd "$run" && TZ=Europe/Berlin QT_QPA_PLATFORM=offscreen RELEASE_CARDS="$out" "$tree/build/tests/$test" \
        "${functions[@]}")
else
    out="$releases/$commit"
    rows=()
    if [ "${#only[@]}" -eq 0 ]; then
        rm -rf "$out"
    else
        for card in "${only[@]}"; do
            rm -rf "${out:?}/$card"
            rows+=("store:$card")
        done
    fi
    mkdir -p "$out"
    (cd "$run" && TZ=Europe/Berlin QT_QPA_PLATFORM=offscreen RELEASE_CARDS="$releases/cards" RELEASE_OUT="$out" \
        "$tree/build/tests/$test" "${rows[@]}")
    # A database is mostly the pages of empty tables and indexes: packed, it is a tenth of its size.
    # No name or time in the header, so the same database packs to the same bytes.
    find "$out" -name quilm.db -exec gzip -9nf {} +
fi
echo "made $out"
