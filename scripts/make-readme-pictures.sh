#!/bin/bash
# Makes the README's pictures again, each shown by the program itself on a
# private Xvfb desktop, in a temporary directory with a copy of the sample
# driver file:
#
#   workbench.png      the workbench in an 80x25 xterm (the 10x20 fixed font)
#   terminal-plot.png  the response plot of its three designs in xterm with
#                      sixel graphics (xterm -ti vt340 -geometry 110x40)
#   window.png         the high-power SPL plot of the same designs in the
#                      program's own window (TUNELOFT_DISPLAY=window)
#   cli-plot.svg       tuneloft-cli's plot of one driver in a closed, a ported
#                      and a bandpass box
#   web-page.png       the same three designs on tuneloft-cli serve's page, in
#                      headless Chromium (scripts/page-picture.py)
#
#   make-readme-pictures.sh BUILD_DIR OUT_DIR
#
# BUILD_DIR holds a build of tuneloft, tuneloft-cli and the window module.
# The pictures are written to OUT_DIR only once all of them are made, so a
# failure leaves the ones there as they were. Every process the script
# starts and its temporary directory are gone when it ends, however it ends
# (KEEP_WORK=1 keeps the directory, screenshots and logs, for inspection).
set -euo pipefail

name=$(basename "$0")
die() {
    echo "$name: $*" >&2
    exit 1
}

[ $# -eq 2 ] || {
    echo "usage: $name BUILD_DIR OUT_DIR" >&2
    exit 2
}
build=$(realpath "$1")
out_dir=$2
tuneloft=$build/src/tuneloft
cli=$build/src/cli/tuneloft-cli
sample=$(realpath "$(dirname "$0")/../data/speaker.dat")

missing=()
for tool in Xvfb xterm xdotool import convert compare chromium chromedriver; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] ||
    die "missing ${missing[*]} (scripts/install-dependencies.sh --tests installs them)"
for program in "$tuneloft" "$cli"; do
    [ -x "$program" ] || die "no $program: build tuneloft, tuneloft-cli and tuneloft_window_module first"
done
compgen -G "$build/lib/*/tuneloft/tuneloft-window.so" >/dev/null ||
    die "no window module in $build/lib: build tuneloft_window_module (needs libsdl2-dev) first"

work=$(mktemp -d)

# Ends a process started here, named by its pid file, and waits for its end
# (five seconds at most for one that is not this shell's child).
stop() {
    local pid
    pid=$(cat "$1" 2>/dev/null) || return 0
    kill "$pid" 2>/dev/null || return 0
    wait "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
}

# Newest first: the programs, then the terminals and the desktop they run on.
pid_files=()
cleanup() {
    local file
    for file in "${pid_files[@]}"; do
        stop "$file"
    done
    if [ -n "${KEEP_WORK:-}" ]; then
        echo "$name: the work directory is $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# ImageMagick's own temporary files go with the rest.
export MAGICK_TEMPORARY_PATH=$work
# The same pictures whatever the caller's settings.
export LC_ALL=C.UTF-8
unset TUNELOFT_GRAPHICS TUNELOFT_SNAPSHOT_DIR TUNELOFT_DESIGN_DIR TUNELOFT_WINDOW_FRAME_LOG \
    WAYLAND_DISPLAY XAPPLRESDIR XUSERFILESEARCHPATH

# Runs a command every tenth of a second until it succeeds, for at most the
# given seconds; fails when it never does.
wait_until() {
    local tries=$(($1 * 10))
    shift
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# Starts a command in the background and keeps its process id for the
# cleanup; the id is in the named file once the command runs.
start_kept() {
    local pid_file=$1
    shift
    pid_files=("$pid_file" "${pid_files[@]}")
    "$@" &
    echo $! >"$pid_file"
}

# The desktop: Xvfb picks a free display and writes its number to the pipe.
# It is kept as it is between clients (-noreset): a server resetting when its
# last client leaves refuses the next one for a moment.
start_kept "$work/xvfb.pid" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$work/display" 2>"$work/xvfb.log"
wait_until 10 grep -q '^[0-9]' "$work/display" ||
    die "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=:$(head -1 "$work/display")
export DISPLAY

shot() { timeout 5 import -window "$1" "png:$2" 2>/dev/null; }

same_picture() { compare -metric AE "$1" "$2" null: >/dev/null 2>&1; }

# Waits until the window holds still, the same picture twice a quarter of a
# second apart, and keeps that picture.
settled_shot() {
    local window=$1 out=$2 previous="$work/previous.png"
    shot "$window" "$previous" || die "no picture of window $window"
    for _ in $(seq 40); do
        sleep 0.25
        shot "$window" "$out" || die "no picture of window $window"
        same_picture "$out" "$previous" && return 0
        cp "$out" "$previous"
    done
    die "window $window never held still"
}

# Types keys into the window as a keyboard would (XTEST): the window must
# have the focus, since xterm ignores keys sent to it by other means.
keys() {
    local window=$1
    shift
    timeout 5 xdotool windowfocus --sync "$window" || die "window $window takes no focus"
    xdotool key --delay 30 "$@"
}

# A window of the process, once it shows one.
window_of() {
    xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1
}

# The three designs from the sample file, each waited for in the design
# directory the workbench keeps: a ported Larkspire LS10 (38th of 45), a
# closed Nordwave NW-10 (the first) and a closed Halvarsund HS165P (the
# second) with a system Q of 1.2, whose rise shows in the plots; then the
# first is current again. From the main menu to the workbench.
build_designs() {
    local window=$1 designs=$2
    keys "$window" b g Return End Up Up Up Up Up Up Up Return y o p
    wait_until 10 test -s "$designs/1.json" || die "the first design did not appear"
    keys "$window" g Return Home Return y o c
    wait_until 10 test -s "$designs/2.json" || die "the second design did not appear"
    keys "$window" g Return Home Down Return y o c
    wait_until 10 test -s "$designs/3.json" || die "the third design did not appear"
    cp "$designs/3.json" "$work/before-q.json"
    keys "$window" q 1 period 2 Return
    wait_until 10 differs "$designs/3.json" "$work/before-q.json" ||
        die "the third design's system Q did not change"
    keys "$window" 1
}

differs() { ! cmp -s "$1" "$2"; }

# Whether the program has kept a graphics screen, and the newest one.
snapshot_in() { compgen -G "$1/*.png" >/dev/null; }
newest_snapshot() { compgen -G "$1/*.png" | sort | tail -1; }

# Whether the xterm shows the snapshot pixel for pixel at its inner border.
# Sixel colours are percentages, so they come back a little off.
xterm_shows_snapshot() {
    local window=$1 snapshot=$2 offset
    shot "$window" "$work/xterm-plot.png" || return 1
    convert "$snapshot" -define png:color-type=2 "$work/snapshot-rgb.png"
    for offset in +2+2 +1+1 +0+0 +3+3; do
        convert "$work/xterm-plot.png" -crop "640x480$offset" +repage "$work/crop.png"
        [ "$(compare -metric AE -fuzz 12% "$work/crop.png" "$work/snapshot-rgb.png" null: 2>&1)" = 0 ] &&
            return 0
    done
    return 1
}

window_shows_snapshot() {
    shot "$1" "$work/window-plot.png" && same_picture "$work/window-plot.png" "$2"
}

# A screenshot as a small PNG: the screens have 16 colours at most, and no
# time stamps, so that an unchanged picture is the same file.
small_png() {
    convert "$1" -colors 16 -strip -define png:exclude-chunks=date,time "png:$2"
}

# The directory of one run of the program: a copy of the sample file, and
# where it keeps its graphics screens and its designs.
session_dir() {
    mkdir -p "$1/snapshots" "$1/designs"
    cp "$sample" "$1/speaker.dat"
}

# Sets `window` to the visible window of the process in the pid file.
find_window() {
    window=$(window_of "$(cat "$1")")
    [ -n "$window" ]
}

# Starts tuneloft in the directory in a new xterm of the given options, and
# sets `window` to the xterm's. The xterm has its default resources, none
# of the caller's (~/.Xdefaults and the like are looked for in HOME).
start_in_xterm() {
    local dir=$1
    shift
    session_dir "$dir"
    # shellcheck disable=SC2016 # the inner shell expands them
    start_kept "$dir/xterm.pid" env HOME="$dir" XENVIRONMENT=/dev/null xterm "$@" -e sh -c 'echo $$ >"$1/program.pid"; cd "$1" &&
        exec env TUNELOFT_DISPLAY=terminal TUNELOFT_SNAPSHOT_DIR="$1/snapshots" \
        TUNELOFT_DESIGN_DIR="$1/designs" "$2"' - "$dir" "$tuneloft" 2>"$dir/xterm.log"
    pid_files=("$dir/program.pid" "${pid_files[@]}")
    wait_until 10 find_window "$dir/xterm.pid" || die "no xterm window: $(cat "$dir/xterm.log")"
    ! grep -qi "cannot load font" "$dir/xterm.log" ||
        die "xterm lacks a font: $(cat "$dir/xterm.log") (xfonts-base has them)"
    wait_until 10 test -s "$dir/program.pid" || die "tuneloft did not start in xterm"
    # The first screen drawn: the program is reading keys.
    settled_shot "$window" "$dir/menu.png"
}

pictures=$work/pictures
mkdir -p "$pictures"

# 1: the workbench in an 80x25 xterm in the 10x20 fixed font. xterm-256color
# rather than xterm, so that the bright colours are shown as colours and not
# as bold (overstruck) text.
start_in_xterm "$work/workbench" -tn xterm-256color -fn 10x20 -geometry 80x25
build_designs "$window" "$work/workbench/designs"
settled_shot "$window" "$work/workbench.png"
small_png "$work/workbench.png" "$pictures/workbench.png"
stop "$work/workbench/program.pid"
stop "$work/workbench/xterm.pid"

# 2: the response plot of the same designs in xterm with sixel graphics,
# started as the README suggests: 110x40 cells of the default font hold the
# 640x480 pixels, which must be shown pixel for pixel (the snapshot of the
# same screen is the reference). TUNELOFT_GRAPHICS is left to auto.
start_in_xterm "$work/plot" -ti vt340 -geometry 110x40
build_designs "$window" "$work/plot/designs"
keys "$window" l
wait_until 10 snapshot_in "$work/plot/snapshots" || die "the response plot was not shown"
wait_until 10 xterm_shows_snapshot "$window" "$(newest_snapshot "$work/plot/snapshots")" ||
    die "xterm does not show the response plot pixel for pixel"
small_png "$work/xterm-plot.png" "$pictures/terminal-plot.png"
stop "$work/plot/program.pid"
stop "$work/plot/xterm.pid"

# 3: the high-power SPL plot of the same designs in the program's own window.
own=$work/window
session_dir "$own"
# shellcheck disable=SC2016 # the inner shell expands them
start_kept "$own/program.pid" sh -c 'cd "$1" && exec env TUNELOFT_DISPLAY=window \
    TUNELOFT_SNAPSHOT_DIR="$1/snapshots" TUNELOFT_DESIGN_DIR="$1/designs" "$2" \
    </dev/null >"$1/out.txt" 2>&1' - "$own" "$tuneloft"
wait_until 10 find_window "$own/program.pid" || die "no window of tuneloft: $(cat "$own/out.txt")"
settled_shot "$window" "$own/menu.png"
build_designs "$window" "$own/designs"
keys "$window" h
wait_until 10 snapshot_in "$own/snapshots" || die "the SPL plot was not shown"
wait_until 10 window_shows_snapshot "$window" "$(newest_snapshot "$own/snapshots")" ||
    die "the window does not show the SPL plot"
small_png "$work/window-plot.png" "$pictures/window.png"
stop "$own/program.pid"

# 4: one driver, the Nordwave NW-10, designed by tuneloft-cli in three boxes
# and plotted together; the ported boxes get a duct, so that its air speed
# is plotted too.
cli_dir=$work/cli
session_dir "$cli_dir"
(
    cd "$cli_dir"
    driver="Nordwave NW-10"
    "$cli" design "$driver" --box closed --save closed.json >/dev/null
    "$cli" design "$driver" --box ported --duct 1x7cm --save ported.json >/dev/null
    "$cli" design "$driver" --box bandpass4 --rear 40l --front 25l --tuning 55 --duct 1x7cm \
        --save bandpass.json >/dev/null
    "$cli" plot closed.json ported.json bandpass.json -o "$pictures/cli-plot.svg"
)

# 5: the same three designs kept in a designs directory, on the page of
# tuneloft-cli serve in headless Chromium. Debian's Selenium is for its own
# python3, which need not be the first on PATH.
page_dir=$work/page
session_dir "$page_dir"
for design in closed ported bandpass; do
    n=$(( $(find "$page_dir/designs" -name '*.json' | wc -l) + 1 ))
    cp "$cli_dir/$design.json" "$page_dir/designs/$n.json"
done
python=python3
/usr/bin/python3 -c 'import selenium' 2>/dev/null && python=/usr/bin/python3
"$python" -c 'import selenium' 2>/dev/null ||
    die "missing python3-selenium (scripts/install-dependencies.sh --tests installs it)"
"$python" "$(dirname "$0")/page-picture.py" "$cli" "$page_dir/speaker.dat" "$page_dir/designs" \
    "$work/web-page.png" || die "no picture of the page"
convert "$work/web-page.png" -colors 256 -strip -define png:exclude-chunks=date,time \
    "png:$pictures/web-page.png"

mkdir -p "$out_dir"
for picture in workbench.png terminal-plot.png window.png cli-plot.svg web-page.png; do
    cp "$pictures/$picture" "$out_dir/$picture"
    echo "wrote $out_dir/$picture ($(stat -c %s "$out_dir/$picture") bytes)"
done
