#!/bin/bash
# Installs the Debian packages Tuneloft builds and tests with, those missing
# only. Needs root (or sudo) when something is missing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    libncurses-dev libpng-dev libchafa-dev libsdl2-dev
    dpkg-dev man-db
    googletest libgtest-dev libbenchmark-dev
    clang clang-format tmux
)
if [ "${1:-}" = "--tests" ]; then
    packages+=(xvfb xfonts-base xterm xdotool imagemagick x11-apps libx11-dev desktop-file-utils)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
