#!/bin/bash
# A graphics screen in Debian's xterm with sixel graphics (xterm -ti vt340)
# under Xvfb, as a new user would see it. TUNELOFT_GRAPHICS is left to auto,
# so the picture only appears if asking the terminal found sixel support.
# The screenshot of the window must hold the screen pixel for pixel (the
# snapshot PNG of the same screen is the reference), a resize must redraw
# it to fit, and after Esc the text screen must be back with no pixel of the
# picture left. Keys are typed through XTEST, as a keyboard would.
set -u
demo=$(realpath "$1")
work=$(mktemp -d)
failures=0
xvfb_pid=
xterm_pid=

cleanup() {
    [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Xvfb picks a free display and writes its number to the pipe.
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "SKIP: Xvfb did not start"
    cat "$work/xvfb.log"
    exit 0
fi
export DISPLAY=":$(head -1 "$work/display")"

mkdir "$work/snapshots"
xterm -ti vt340 -geometry 110x40 -e env TUNELOFT_SNAPSHOT_DIR="$work/snapshots" "$demo" \
    2>"$work/xterm.log" &
xterm_pid=$!
window=
for _ in $(seq 50); do
    window=$(xdotool search --class xterm 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || {
    fail "no xterm window"
    exit 1
}

shot() { import -window "$window" "$work/shot.png" 2>/dev/null; }
# How many pixels of the window are of a colour (hex, as ImageMagick writes it).
count_of() {
    convert "$work/shot.png" -format %c histogram:info:- 2>/dev/null |
        awk -v c="#$1" '$3 == c { sub(":", "", $1); n += $1 } END { print n + 0 }'
}
# The picture's frame colour 5555FF as xterm shows it: sixel colours are
# percentages, and 33% of 255 comes back as 84 (54).
frame=5454FF
text_blue=0000EE

key() {
    xdotool windowfocus "$window" 2>/dev/null
    xdotool key "$1"
}

wait_until() {
    local what=$1
    shift
    for _ in $(seq 50); do
        "$@" && return 0
        sleep 0.2
    done
    fail "$what"
    return 1
}

text_screen_shown() {
    shot
    [ "$(count_of $text_blue)" -gt 100000 ] && [ "$(count_of $frame)" -eq 0 ]
}

# The 640x480 screen at the window's inner border, against the snapshot.
picture_is_snapshot() {
    shot
    local snapshot
    snapshot=$(ls "$work/snapshots"/*.png 2>/dev/null | tail -1)
    [ -n "$snapshot" ] || return 1
    convert "$snapshot" -define png:color-type=2 "$work/snapshot.png"
    local offset
    for offset in +2+2 +1+1 +0+0 +3+3; do
        convert "$work/shot.png" -crop "640x480$offset" +repage "$work/crop.png"
        local differing
        differing=$(compare -metric AE -fuzz 12% "$work/crop.png" "$work/snapshot.png" null: 2>&1)
        [ "$differing" = 0 ] && return 0
    done
    return 1
}

# The rightmost column of the frame colour in the window.
frame_right_edge() {
    convert "$work/shot.png" -fill black +opaque "#$frame" -fill white -opaque "#$frame" \
        -trim -format '%[fx:page.x + w]' info: 2>/dev/null
}

picture_shrunk() {
    shot
    local right
    right=$(frame_right_edge)
    [ -n "$right" ] && [ "$right" -lt 380 ] && [ "$right" -gt 250 ]
}

wait_until "the text screen never appeared" text_screen_shown
key Escape
if wait_until "the sixel picture is not the screen, pixel for pixel" picture_is_snapshot; then
    cp "$work/shot.png" "${TUNELOFT_SCREENSHOT:-/dev/null}" 2>/dev/null
    # Smaller than 640 pixels across: redrawn smaller, whole.
    xdotool windowsize "$window" 500 400
    wait_until "not redrawn to fit the smaller window" picture_shrunk
    xdotool windowsize "$window" 664 524
    wait_until "not redrawn pixel for pixel at full size" picture_is_snapshot
fi
key Escape
wait_until "the text screen did not come back without the picture" text_screen_shown
key Escape
for _ in $(seq 50); do
    kill -0 "$xterm_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$xterm_pid" 2>/dev/null && fail "the demo did not end"

if [ "$failures" -ne 0 ]; then
    echo "$failures xterm check(s) failed"
    exit 1
fi
echo "all xterm checks passed"
