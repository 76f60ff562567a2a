#!/bin/bash
# Installs the Debian packages Tuneloft builds and tests with, those missing
# only, in one line of its own; apt's output goes to a log file, shown only
# when the installation fails. Needs root (or sudo) when something is missing.
#
#   install-dependencies.sh           what building and running needs
#   install-dependencies.sh --tests   and what the tests need besides
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    libncurses-dev libpng-dev libchafa-dev libsdl2-dev
    libcli11-dev nlohmann-json3-dev libcairo2-dev libcsv-dev libpugixml-dev
    dpkg-dev file man-db
    googletest libgtest-dev libbenchmark-dev
    clang clang-format tmux
)
if [ "${1:-}" = "--tests" ]; then
    # git lists the files the formatting check reads; libclang-rt-14-dev holds
    # clang's fuzzer and sanitizer runtimes; lintian and appstream check the
    # package.
    packages+=(git libclang-rt-14-dev lintian appstream
        xvfb xfonts-base xterm xdotool imagemagick x11-apps libx11-dev desktop-file-utils)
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
build=$(dirname "$0")/../build
mkdir -p "$build"
log=$(realpath "$build")/install-dependencies.log
echo "Installing ${missing[*]} (apt's output in $log)"
if ! { "${as_root[@]}" apt-get update -q &&
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log"
    echo "Installing the packages failed; apt's output is above and in $log" >&2
    exit 1
fi
