#!/bin/bash
# Installs what is missing, builds Tuneloft and starts it on the sample driver
# file, in build/workdir (outside the tracked files, so the sample in data/ is
# never changed; the copy there keeps your edits between runs).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-dependencies.sh
cmake --preset release >/dev/null
cmake --build --preset release
mkdir -p build/workdir
[ -e build/workdir/speaker.dat ] || cp data/speaker.dat build/workdir/speaker.dat
cd build/workdir
exec ../release/src/tuneloft "$@"
