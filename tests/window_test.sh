#!/bin/bash
# The real program in a desktop window, as a user runs it: Xvfb is the
# desktop (no window manager), xdotool types the keys, ImageMagick's import
# takes the window's picture and compare checks it pixel for pixel against
# the golden images in tests/golden/window. Both builds go through the same
# checks: the main menu in VGA and EGA, the redraw and the whole-factor
# enlargement after a resize, the first size on a large desktop, the window
# as the default without a terminal, and every way out (Esc, the close
# button, Ctrl-C, SIGINT, SIGTERM). Then both builds play every session of
# tests/sessions in the window, and the frames they show, the snapshots and
# data files they leave must be the same.
#
#   window_test.sh PROGRAM PROGRAM87 CLOSE_HELPER GOLDEN_DIR SESSIONS_DIR SAMPLE_DATA [--regenerate]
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
regenerate=0
[ "${7:-}" = "--regenerate" ] && regenerate=1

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

# Starts an Xvfb screen of the given size and makes it the display.
use_display() {
    local size=$1 number_file="$work/display-$1"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$number_file" \
        2>"$work/xvfb-$size.log" &
    xvfb_pids+=($!)
    for _ in $(seq 100); do
        grep -q '^[0-9]' "$number_file" 2>/dev/null && break
        sleep 0.05
    done
    export DISPLAY=":$(head -1 "$number_file")"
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
    window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    if [ -z "$window" ]; then
        fail "$name: no window appeared"
        cat "$work/$name.out"
        return 1
    fi
    xdotool windowfocus --sync "$window"
}

# Waits for the program to end (at most five seconds) and sets `status` to
# its exit status, or to "still running".
wait_for_end() {
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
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
    use_display 1024x768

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
    window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    if [ -n "$window" ]; then
        xdotool windowfocus --sync "$window"
        expect_picture "$b-default" "$golden/main_menu.png"
        key Escape
        expect_status "$b-default" 0
    else
        fail "$b: no window by default without a terminal"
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
    use_display 1600x1200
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

# The keys of a session file in key notation, one a line: "key:NAME" for a
# named key, "type:TEXT" for characters; nothing when it holds a key that
# cannot be typed (<NUL>, a control or non-ASCII <xHH>).
session_keys() {
    local rest name chars=""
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
            lt) name="" chars+="<" ;;
            x[2-7][0-9A-Fa-f])
                # A printable character written as its code.
                [ "${name:1}" = 7F ] || [ "${name:1}" = 7f ] && return 1
                chars+=$(printf "\\x${name:1}")
                name=""
                ;;
            *) return 1 ;;
            esac
            if [ -n "$name" ]; then
                [ -n "$chars" ] && printf 'type:%s\n' "$chars"
                chars=""
                printf 'key:%s\n' "$name"
            fi
            rest=${rest#*>}
        else
            chars+=${rest:0:1}
            rest=${rest:1}
        fi
    done
    [ -n "$chars" ] && printf 'type:%s\n' "$chars"
    return 0
}

# Types the keys of a session into the window, as fast as a quick typist:
# the program reads them ahead as it would from a keyboard.
type_session() {
    local k
    while IFS= read -r k; do
        kill -0 "$pid" 2>/dev/null || return
        case "$k" in
        type:*) xdotool type --delay 15 -- "${k#type:}" ;;
        key:*) xdotool key --delay 15 "${k#key:}" ;;
        esac
    done <"$1"
}

# Waits for the program to end by its own keys; one left at a key wait when
# they ran out (no new frame for two seconds) is closed with the close
# button.
finish_session() {
    local log=$1 frames=-1 still=0
    for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || break
        local now
        now=$(wc -l <"$log" 2>/dev/null || echo 0)
        if [ "$now" = "$frames" ]; then
            still=$((still + 1))
            [ "$still" -ge 20 ] && "$close_helper" "$window" 2>/dev/null && break
        else
            frames=$now
            still=0
        fi
        sleep 0.1
    done
    wait_for_end
}

# Both builds through one session in the window: every frame they show
# (its size and a fingerprint of its pixels), the snapshots and data files
# they leave and their exit status must be the same.
compare_session() {
    local file=$1 name args keys_file="$work/session.keys"
    name=$(basename "$file" .keys)
    args=$(sed -n '1s/^# args://p' "$file")
    if ! session_keys "$file" >"$keys_file"; then
        echo "note: session $name has keys that cannot be typed; not played in the window"
        return
    fi
    local statuses=() logs=() runs=()
    for binary in "$program" "$program87"; do
        local run
        run="$name-$(basename "$binary")"
        runs+=("$work/$run")
        logs+=("$work/$run.frames")
        # shellcheck disable=SC2086
        frame_log="$work/$run.frames" start "$run" "$binary" $args || return
        type_session "$keys_file"
        finish_session "$work/$run.frames"
        statuses+=("$status")
    done
    [ "${statuses[0]}" = 0 ] || fail "$name: exit status ${statuses[0]}"
    [ "${statuses[1]}" = "${statuses[0]}" ] || fail "$name: exit statuses ${statuses[*]}"
    [ -s "${logs[0]}" ] || fail "$name: no frame shown"
    cmp -s "${logs[0]}" "${logs[1]}" ||
        fail "$name: the builds showed different frames ($(wc -l <"${logs[0]}") and $(wc -l <"${logs[1]}"))"
    diff -r "${runs[0]}" "${runs[1]}" >/dev/null ||
        fail "$name: the builds left different snapshots or data files"
}

check_build "$program"
if [ "$regenerate" = 1 ]; then
    exit 0
fi
check_build "$program87"

use_display 1024x768
for file in "$sessions"/*.keys; do
    compare_session "$file"
done

# An explicit window that cannot be opened says so in one line.
message=$(DISPLAY=:9999 TUNELOFT_DISPLAY=window "$program" </dev/null 2>&1)
status=$?
[ "$status" = 1 ] || fail "no display: exit status $status, not 1"
[ "$(printf '%s\n' "$message" | wc -l)" = 1 ] || fail "no display: not one line: $message"
case "$message" in
"tuneloft: cannot open a window on DISPLAY=:9999: "*) ;;
*) fail "no display: '$message'" ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "$failures window check(s) failed"
    exit 1
fi
echo "all window checks passed"
