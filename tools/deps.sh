#!/usr/bin/env bash
# Installs the Debian packages Quilm builds and tests with; does nothing when they are all present.
set -euo pipefail
packages=(
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev qt6-serialport-dev
    qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    libbotan-2-dev libminizip-dev libzip-dev zlib1g-dev libsqlite3-dev libglu1-mesa-dev
    qt6-qpa-plugins libxkbcommon-dev xvfb xauth
    ninja-build cmake g++ pkg-config ccache lld
)
# One query for all of them: this runs before every build.
installed=" $(dpkg-query -W -f='${Package}:${Status}\n' "${packages[@]}" 2>/dev/null \
    | sed -n 's/:install ok installed$//p' | tr '\n' ' ' || true) "
missing=()
for p in "${packages[@]}"; do
    [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
