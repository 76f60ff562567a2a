#!/bin/bash
# Installs what is missing, builds Tuneloft and starts it on the sample driver
# file, in build/workdir (outside the tracked files, so the sample in data/ is
# never changed; the copy there keeps your edits between runs).
#
#   ./run.sh [EGA]          the 80x25 program (EGA starts its plots in EGA mode)
#   ./run.sh cli ARGS...    tuneloft-cli with these arguments: ./run.sh cli drivers
#   ./run.sh web [ARGS...]  the designer in a web browser (tuneloft-cli serve), its
#                           designs kept in build/workdir/designs; it prints the
#                           address to open
set -euo pipefail
cd "$(dirname "$0")"

set_up() {
    scripts/install-dependencies.sh
    cmake --preset release >/dev/null
    cmake --build --preset release
    mkdir -p build/workdir
    [ -e build/workdir/speaker.dat ] || cp data/speaker.dat build/workdir/speaker.dat
}

case "${1:-}" in
    cli)
        shift
        # What the set-up prints goes to stderr: the command's output is its own.
        set_up >&2
        cd build/workdir
        exec ../release/src/cli/tuneloft-cli "$@"
        ;;
    web)
        shift
        set_up >&2
        cd build/workdir
        exec ../release/src/cli/tuneloft-cli serve --designs designs "$@"
        ;;
    *)
        set_up
        cd build/workdir
        exec ../release/src/tuneloft "$@"
        ;;
esac
