#!/bin/bash
# The real program in a desktop window, as a user runs it: Xvfb is the
# desktop (no window manager), xdotool types the keys, ImageMagick's import
# takes the window's picture and compare checks it pixel for pixel against
# the golden images in tests/golden/window. Both builds go through the same
# checks, at once, each on desktops of its own: the main menu in VGA and EGA,
# the redraw and the whole-factor enlargement after a resize, the first size
# on a large desktop, the window as the default without a terminal, and
# every way out (Esc, the close button, Ctrl-C, SIGINT, SIGTERM). Then both
# builds play every session of tests/sessions in the window, and the frames
# they show, the snapshots and data files they leave must be the same.
#
#   window_test.sh PROGRAM PROGRAM87 CLOSE_HELPER GOLDEN_DIR SESSIONS_DIR SAMPLE_DATA MODULE \
#       [--regenerate]
#
# MODULE is the window module the programs load from the build tree; a copy
# of the program beside a broken one must say why it has no window.
#
# --regenerate writes the golden images anew from the portable build (after
# an intended change of a screen; look at them before committing).
# KEEP_WORK=1 keeps the work directory (runs, frame logs) for inspection.
set -u
program=$(realpath "$1")
program87=$(realpath "$2")
close_helper=$(realpath "$3")
golden=$4
sessions=$5
sample=$(realpath "$6")
module=$(realpath "$7")
regenerate=0
[ "${8:-}" = "--regenerate" ] && regenerate=1

work=$(mktemp -d)
failures=0
xvfb_pids=()
cleanup() {
    for p in "${xvfb_pids[@]}"; do kill "$p" 2>/dev/null; done
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# Leaks are checked by the other tests: the desktop libraries (D-Bus, the X
# libraries SDL loads and unloads) leave allocations of their own at exit.
export ASAN_OPTIONS=detect_leaks=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Xvfb screens, NAME:SIZE each, started once and together. They are kept
# as they are between programs (-noreset): a server resetting when its last
# client leaves refuses the next program for a moment.
displays="$work/displays"
start_displays() {
    local screen
    mkdir -p "$displays"
    for screen in "$@"; do
        Xvfb -displayfd 3 -screen 0 "${screen#*:}x24" -nolisten tcp -noreset \
            3>"$displays/${screen%%:*}" 2>"$displays/${screen%%:*}.log" &
        xvfb_pids+=($!)
    done
    for screen in "$@"; do
        for _ in $(seq 500); do
            grep -q '^[0-9]' "$displays/${screen%%:*}" 2>/dev/null && break
            sleep 0.01
        done
    done
}

# Makes the named screen the display.
use_display() {
    DISPLAY=":$(head -1 "$displays/$1")"
    export DISPLAY
}

# The program's visible window, waited for up to ten seconds (xdotool's own
# --sync looks only every half second).
find_window() {
    local found
    for _ in $(seq 500); do
        found=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
        [ -n "$found" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    window=$found
}

# Starts a build in its own directory with a copy of the sample file and
# waits for its window: sets pid and window.
start() {
    local name=$1 binary=$2
    shift 2
    rm -rf "${work:?}/$name"
    mkdir -p "$work/$name/snapshots"
    cp "$sample" "$work/$name/speaker.dat"
    (cd "$work/$name" && TUNELOFT_DISPLAY=window TUNELOFT_SNAPSHOT_DIR="$work/$name/snapshots" \
        TUNELOFT_WINDOW_FRAME_LOG="${frame_log:-}" \
        exec "$binary" "$@" </dev/null >"$work/$name.out" 2>&1) &
    pid=$!
    find_window
    if [ -z "$window" ]; then
        fail "$name: no window appeared"
        cat "$work/$name.out"
        return 1
    fi
    xdotool windowfocus --sync "$window"
}

# Waits for the program to end (at most the given seconds, five unless
# told) and sets `status` to its exit status, or to "still running".
wait_for_end() {
    for _ in $(seq $((${1:-5} * 50))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null
        status="still running"
        return
    fi
    wait "$pid"
    status=$?
}

expect_status() {
    local name=$1 expected=$2
    wait_for_end
    [ "$status" = "$expected" ] || fail "$name: exit status $status, not $expected"
}

shot() { timeout 5 import -window "$window" "png:$1" 2>/dev/null; }

same_picture() { compare -metric AE "$1" "$2" null: >/dev/null 2>&1; }

# Waits until the window holds still: the same picture twice in a row.
# Fails when the window is gone.
stable_shot() {
    local out=$1 previous="$work/previous.png"
    shot "$previous" || return 1
    for _ in $(seq 100); do
        sleep 0.15
        shot "$out" || return 1
        same_picture "$out" "$previous" && return 0
        cp "$out" "$previous"
    done
    return 1
}

# Waits up to ten seconds for the window to show exactly this picture; the
# last picture seen is kept beside the build for a failure's inspection.
expect_picture() {
    local name=$1 expected=$2 seen="$work/seen.png"
    for _ in $(seq 100); do
        shot "$seen" && same_picture "$seen" "$expected" && return 0
        sleep 0.1
    done
    mkdir -p failed-window-pictures
    cp "$seen" "failed-window-pictures/$name.png" 2>/dev/null
    fail "$name: the window does not show $(basename "$expected") (seen: $PWD/failed-window-pictures/$name.png)"
}

# A golden image: checked, or written anew with --regenerate.
expect_golden() {
    local name=$1 file="$golden/$2.png"
    if [ "$regenerate" = 1 ] && [ "$binary" = "$program" ]; then
        stable_shot "$work/new.png"
        convert "$work/new.png" -strip -define png:exclude-chunks=date,time "PNG8:$file"
        echo "wrote $file"
        return
    fi
    expect_picture "$name" "$file"
}

# The text area of a 640x480 golden image, enlarged and centred in a window
# of the given size, as the window must show it.
enlarged_text() {
    local source="$golden/$1.png" factor=$2 size=$3 out=$4
    convert "$source" -crop 640x400+0+40 +repage -scale "$((factor * 100))%" \
        -background black -gravity center -extent "$size" "$out"
}

# Types text with characters the keyboard map lacks until the window shows
# the golden picture, three times at most. xdotool lends each such character
# a spare key code and takes it back at once, so a window slow to read the key
# (a sanitizer build on a loaded machine) may see another character or none;
# the line is then cleared and typed again.
type_until_shown() {
    local text=$1 expected="$golden/$2.png" seen="$work/typed.png" attempt
    for attempt in 1 2 3; do
        xdotool type --delay 30 -- "$text"
        for _ in $(seq 100); do
            shot "$seen" && same_picture "$seen" "$expected" && return 0
            sleep 0.1
        done
        [ "$attempt" = 3 ] && return 1
        xdotool key --delay 30 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace \
            BackSpace BackSpace
        sleep 1
    done
}

geometry_of() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'; }

key() { xdotool key --delay 30 "$@"; }

check_build() {
    binary=$1
    local b
    b=$(basename "$binary")
    use_display "$b-desktop"

    # The main menu, the mode toggle, and a resize in both directions.
    if start "$b-menu" "$binary"; then
        [ "$(geometry_of)" = "640x480" ] || fail "$b: first window $(geometry_of), not 640x480"
        expect_golden "$b-menu" main_menu
        key T
        expect_golden "$b-menu-ega" main_menu_ega
        key t
        expect_golden "$b-menu-vga-again" main_menu
        key Escape
        expect_status "$b-menu: Esc" 0
        xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 &&
            fail "$b: the window stayed after Esc"
    fi

    # Typed text in code page 437 (the euro sign has no place there), then a
    # design built from the sample file, its response plot in VGA and, after
    # the toggle, in EGA stretched to the same shape.
    if start "$b-design" "$binary"; then
        key B G
        type_until_shown "Grüße€" typed_text
        expect_golden "$b-typed" typed_text
        key BackSpace BackSpace BackSpace BackSpace BackSpace Return Down Down Down Return
        xdotool type --delay 30 "yoc"
        expect_golden "$b-workbench" workbench_design
        key L
        expect_golden "$b-plot" response_plot
        key Escape T L
        expect_golden "$b-plot-ega" response_plot_ega
        key Escape Escape y Escape
        expect_status "$b-design" 0
    fi

    # The EGA argument.
    if start "$b-ega" "$binary" EGA; then
        expect_golden "$b-ega" main_menu_ega
        key Escape
        expect_status "$b-ega" 0
    fi
    [ "$regenerate" = 1 ] && return

    # With no terminal on standard input and a display, the window is the
    # default.
    (cd "$work" && exec env -u TUNELOFT_DISPLAY "$binary" </dev/null >"$work/default.out" 2>&1) &
    pid=$!
    find_window
    if [ -n "$window" ]; then
        xdotool windowfocus --sync "$window"
        expect_picture "$b-default" "$golden/main_menu.png"
        key Escape
        expect_status "$b-default" 0
    else
        fail "$b: no window by default without a terminal"
        cat "$work/default.out"
        kill "$pid" 2>/dev/null
    fi

    # Every way out ends the program: the close button and the end of input
    # alike (status 0), Ctrl-C, SIGINT and SIGTERM as those signals do.
    if start "$b-close" "$binary"; then
        "$close_helper" "$window"
        expect_status "$b-close button" 0
    fi
    if start "$b-ctrl-c" "$binary"; then
        key ctrl+c
        expect_status "$b-ctrl-c" 130
    fi
    if start "$b-sigint" "$binary"; then
        kill -INT "$pid"
        expect_status "$b-sigint" 130
    fi
    if start "$b-sigterm" "$binary"; then
        kill -TERM "$pid"
        expect_status "$b-sigterm" 143
    fi

    # On a large desktop the first window is the largest whole enlargement
    # that fits; a resize redraws, at the largest whole factor that fits.
    use_display "$b-large-desktop"
    if start "$b-large" "$binary"; then
        [ "$(geometry_of)" = "1280x960" ] || fail "$b: first window $(geometry_of), not 1280x960"
        enlarged_text main_menu 2 1280x960 "$work/large.png"
        expect_picture "$b-large" "$work/large.png"
        xdotool windowmove --sync "$window" 0 0
        xdotool windowsize --sync "$window" 1300 1000
        enlarged_text main_menu 2 1300x1000 "$work/enlarged.png"
        expect_picture "$b-resized-larger" "$work/enlarged.png"
        xdotool windowsize --sync "$window" 1000 700
        enlarged_text main_menu 1 1000x700 "$work/centred.png"
        expect_picture "$b-resized-smaller" "$work/centred.png"
        xdotool windowsize --sync "$window" 640 480
        expect_picture "$b-resized-back" "$golden/main_menu.png"
        # Hidden and shown again, it is drawn again.
        xdotool windowunmap --sync "$window"
        xdotool windowmap --sync "$window"
        xdotool windowfocus --sync "$window"
        expect_picture "$b-shown-again" "$golden/main_menu.png"
        key Escape
        expect_status "$b-large" 0
    fi
}

# The keys of a session file in key notation as xdotool names them, one a
# line: a named key by its name, a character by its keysym's code (0xNN, the
# character's own code for printable ASCII); nothing when it holds a key
# that cannot be typed (<NUL>, a control or non-ASCII <xHH>).
session_keys() {
    local rest name character
    rest=$(sed '1{/^# args:/d}' "$1" | tr -d '\n')
    while [ -n "$rest" ]; do
        if [[ $rest == "<"*">"* ]]; then
            name=${rest%%>*}
            name=${name#<}
            case "$name" in
            Enter) name=Return ;; Esc) name=Escape ;; BS) name=BackSpace ;; Tab) ;;
            Up | Down | Left | Right | Home | End) ;;
            PgUp) name=Prior ;; PgDn) name=Next ;; Ins) name=Insert ;; Del) name=Delete ;;
            F[0-9] | F10) ;;
            lt) name=0x3c ;;
            x[2-7][0-9A-Fa-f])
                # A printable character written as its code.
                [ "${name:1}" = 7F ] || [ "${name:1}" = 7f ] && return 1
                name=0x${name:1}
                ;;
            *) return 1 ;;
            esac
            printf '%s\n' "$name"
            rest=${rest#*>}
        else
            character=${rest:0:1}
            [[ $character == [[:print:]] && $(printf '%d' "'$character") -lt 127 ]] || return 1
            printf '0x%02x\n' "'$character"
            rest=${rest:1}
        fi
    done
    return 0
}

# Types the keys of a session into the window, all from one xdotool and
# faster than any typist: the program reads them ahead as it would from a
# keyboard.
type_session() {
    local keys
    mapfile -t keys <"$1"
    [ "${#keys[@]}" = 0 ] || xdotool key --delay 5 "${keys[@]}"
}

# Ends a program left at a key wait when its keys ran out, with the close
# button, and waits for its end, however it comes. The close request reaches
# the window after every key typed, and the program takes it only once it
# has read all of those, so nothing typed is lost.
finish_session() {
    kill -0 "$pid" 2>/dev/null && "$close_helper" "$window" >/dev/null 2>&1
    wait_for_end 60
}

# One build through every session of tests/sessions in the window, as a
# user would type it. Each run leaves its directory (snapshots, data file),
# the frames it showed (their size and a fingerprint of their pixels) and its
# exit status beside it.
play_sessions() {
    local binary=$1 file name args keys_file="$work/session.keys"
    use_display "$(basename "$binary")-desktop"
    for file in "$sessions"/*.keys; do
        name=$(basename "$file" .keys)
        args=$(sed -n '1s/^# args://p' "$file")
        session_keys "$file" >"$keys_file" || continue
        # shellcheck disable=SC2086
        frame_log="$work/$name.frames" start "$name" "$binary" $args || continue
        type_session "$keys_file"
        finish_session
        echo "$status" >"$work/$name.status"
    done
}

# Both builds through the same session: the frames they showed, the
# snapshots and data files they left and their exit status must be the same.
compare_session() {
    local file=$1 name one two
    name=$(basename "$file" .keys)
    if ! session_keys "$file" >/dev/null; then
        echo "note: session $name has keys that cannot be typed; not played in the window"
        return
    fi
    one="$work/$(basename "$program")/$name"
    two="$work/$(basename "$program87")/$name"
    [ -f "$one.status" ] && [ -f "$two.status" ] || return # the failure is told
    [ "$(cat "$one.status")" = 0 ] || fail "$name: exit status $(cat "$one.status")"
    [ "$(cat "$two.status")" = "$(cat "$one.status")" ] ||
        fail "$name: exit statuses $(cat "$one.status") and $(cat "$two.status")"
    [ -s "$one.frames" ] || fail "$name: no frame shown"
    cmp -s "$one.frames" "$two.frames" ||
        fail "$name: the builds showed different frames ($(wc -l <"$one.frames") and $(wc -l <"$two.frames"))"
    diff -r "$one" "$two" >/dev/null || fail "$name: the builds left different snapshots or data files"
}

# The checks and the sessions of one build, in a work directory and on
# screens of its own, so that both builds run at once; the exit status is
# the number of failures.
check_and_play() {
    local binary=$1
    work="$work/$(basename "$binary")"
    mkdir -p "$work"
    check_build "$binary"
    play_sessions "$binary"
    exit $((failures < 255 ? failures : 255))
}

screens=()
for binary in "$program" "$program87"; do
    screens+=("$(basename "$binary")-desktop:1024x768" "$(basename "$binary")-large-desktop:1600x1200")
done
start_displays "${screens[@]}"
if [ "$regenerate" = 1 ]; then
    check_build "$program"
    exit 0
fi
branches=()
for binary in "$program" "$program87"; do
    check_and_play "$binary" &
    branches+=($!)
done
for branch in "${branches[@]}"; do
    wait "$branch"
    failures=$((failures + $?))
done
for file in "$sessions"/*.keys; do
    compare_session "$file"
done

use_display "$(basename "$program")-desktop"

# An explicit window that cannot be opened says so in one line.
message=$(DISPLAY=:9999 TUNELOFT_DISPLAY=window "$program" </dev/null 2>&1)
status=$?
[ "$status" = 1 ] || fail "no display: exit status $status, not 1"
[ "$(printf '%s\n' "$message" | wc -l)" = 1 ] || fail "no display: not one line: $message"
case "$message" in
"tuneloft: cannot open a window on DISPLAY=:9999: "*) ;;
*) fail "no display: '$message'" ;;
esac

# A copy of the program whose window module is broken says why in one line
# when asked for the window; with the window only its default, it turns to
# the terminal, and with none either says why there is neither.
copy="$work/prefix/bin/$(basename "$program")"
broken=$(realpath -m "$(dirname "$copy")/$(realpath --relative-to="$(dirname "$program")" "$module")")
mkdir -p "$(dirname "$copy")" "$(dirname "$broken")"
cp "$program" "$copy"
echo "not a module" >"$broken"
reason="tuneloft: cannot open a window: its module cannot be loaded ($broken: "
message=$(TUNELOFT_DISPLAY=window "$copy" </dev/null 2>&1)
status=$?
[ "$status" = 1 ] || fail "broken module: exit status $status, not 1"
[ "$(printf '%s\n' "$message" | wc -l)" = 1 ] || fail "broken module: not one line: $message"
[[ $message == "$reason"* ]] || fail "broken module: '$message'"
message=$(env -u TUNELOFT_DISPLAY setsid -w "$copy" </dev/null 2>&1)
status=$?
[ "$status" = 1 ] || fail "broken module, no terminal: exit status $status, not 1"
if [ "$(printf '%s\n' "$message" | wc -l)" != 2 ] || [[ $message != "$reason"* ]]; then
    fail "broken module, no terminal: '$message'"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures window check(s) failed"
    exit 1
fi
echo "all window checks passed"
