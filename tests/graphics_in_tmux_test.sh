#!/bin/bash
# A graphics screen in a real terminal (tmux, which shows no pixels), as a
# user sees it: the plot-like screen of tuneloft_graphics_demo in braille with
# every label and legend line legible in 80x25 and in its colour, a larger
# pane used when there is one, plain ASCII without UTF-8, the size notice in
# a small pane, a resize redrawing the picture, and after closegraph the text
# screen back intact with no dot left behind.
set -u
demo=$(realpath "$1")
work=$(mktemp -d)
socket="tuneloft-graphics-$$"
failures=0
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

source "$(dirname "$0")/support/tmux_session.sh"

# Starts the demo in a fresh session: name, size, locale, then settings.
start() {
    local name=$1 width=$2 height=$3 locale=$4
    shift 4
    tm new-session -d -s "$name" -x "$width" -y "$height" \
        "cd '$work' && env LC_ALL=$locale $* '$demo'; stty -a > '$work/$name.stty'; sleep 30"
}

# The 1-based row holding the text, or 0.
row_of() {
    local n
    n=$(screen_of "$1" | grep -nF -- "$2" | head -1 | cut -d: -f1)
    echo "${n:-0}"
}

has_braille() { screen_of "$1" | LC_ALL=C grep -q $'\xe2[\xa0-\xa3]'; }

labels=("+ 12 db" "+ 9  db" "+ 6  db" "+ 3  db" "0  db" "- 3  db" "- 6  db" "- 9  db" "- 12 db")
legend=("Design Type              Driver"
    "1 -->  Single    Closed  Acme Audio          W10-44"
    "2 -->  Isobaric  Ported  Brindlewood         BW-6520"
    "3 -->  Push/Pull Closed  Korvath Sound Works KS-206FR"
    "4 -->  Double    Ported  Tallmere            TM-17W"
    "1, 2, 3, or 4 to redraw plot")

# Every label and legend line whole, each on a row below the one before.
check_legible() {
    local name=$1
    local previous
    previous=$(row_of "$name" "Esc to quit")
    [ "$previous" -ge 1 ] || fail "$name: no 'Esc to quit'"
    for text in "${labels[@]}" "${legend[@]}"; do
        local r
        r=$(row_of "$name" "$text")
        if [ "$r" -le "$previous" ]; then
            fail "$name: '$text' on row $r, not below row $previous"
            screen_of "$name"
            return
        fi
        previous=$r
    done
}

# 80x25 in UTF-8, the way left to auto: tmux answers the device-attributes
# request without sixel, so braille it is.
start plot 80 25 C.UTF-8
if wait_for plot "Before the graphics screen"; then
    tm send-keys -t plot Escape
    wait_for plot "Esc to quit"
    expected_top="10 hz      20 hz          50 hz      100 hz     200 hz        Esc to quit"
    [ "$(row plot 1)" = "$expected_top" ] || fail "plot: row 1 is '$(row plot 1)'"
    check_legible plot
    has_braille plot || fail "plot: no braille dots"
    coloured=$(tm capture-pane -p -e -t plot)
    grep -qF $'\e[92m1 -->' <<<"$coloured" || fail "plot: design 1 not light green"
    grep -qF $'\e[91mEsc to quit' <<<"$coloured" || fail "plot: hint not light red"
    grep -qF $'\e[96m+ 12 db' <<<"$coloured" || fail "plot: labels not light cyan"

    # A larger pane: the picture grows into it, each text at its place
    # across (x = 500 is column 93 of 120), the legend's texts spread out.
    tm resize-window -t plot -x 120 -y 40
    esc_column() {
        local top
        top=$(screen_of plot | grep -F "Esc to quit" | head -1)
        local prefix=${top%%Esc to quit*}
        [ "$prefix" = "$top" ] && echo -1 || echo "${#prefix}"
    }
    for _ in $(seq 50); do
        [ "$(row_of plot "to redraw plot")" -gt 25 ] && [ "$(esc_column)" -eq 93 ] && break
        sleep 0.1
    done
    [ "$(row_of plot "to redraw plot")" -gt 25 ] || fail "plot: the larger pane is not used"
    [ "$(esc_column)" -eq 93 ] || fail "plot: 'Esc to quit' at column $(esc_column) of 120, not 93"
    previous=1
    for text in "${labels[@]}" "Design Type" "Acme Audio" "Brindlewood" "Korvath Sound Works" \
        "Tallmere" "to redraw plot"; do
        r=$(row_of plot "$text")
        [ "$r" -gt "$previous" ] || fail "plot at 120x40: '$text' on row $r, not below $previous"
        previous=$r
    done
    tm resize-window -t plot -x 80 -y 25
    for _ in $(seq 50); do
        [ "$(row plot 1)" = "$expected_top" ] && break
        sleep 0.1
    done
    [ "$(row plot 1)" = "$expected_top" ] || fail "plot: not redrawn at 80x25: '$(row plot 1)'"
    check_legible plot

    # Esc closes the graphics screen: the text screen comes back whole.
    tm send-keys -t plot Escape
    if wait_for plot "After the graphics screen"; then
        for i in $(seq 20); do
            expected=$(printf 'Line %2d of the text screen, which must come back intact.' "$i")
            [ "$(row plot $((i + 1)))" = "$expected" ] || fail "plot: row $((i + 1)) is '$(row plot $((i + 1)))'"
        done
        has_braille plot && fail "plot: dots left behind on the text screen"
        screen_of plot | grep -qF "db" && fail "plot: labels left behind on the text screen"
    fi
    tm send-keys -t plot Escape
fi

# Without UTF-8: plain ASCII dots, the same texts.
start ascii 80 25 C TUNELOFT_GRAPHICS=symbols
if wait_for ascii "Before the graphics screen"; then
    tm send-keys -t ascii Escape
    wait_for ascii "Esc to quit"
    check_legible ascii
    screen_of ascii | LC_ALL=C grep -q $'[\x80-\xff]' && fail "ascii: bytes beyond ASCII"
    screen_of ascii | grep -qF -- "|" || fail "ascii: no grid lines"
    tm send-keys -t ascii Escape
    wait_for ascii "After the graphics screen"
    tm send-keys -t ascii Escape
fi

# A pane too small for 80x25 shows the notice until it is large enough.
start small 70 20 C.UTF-8 TUNELOFT_GRAPHICS=symbols
if wait_for small "needs a terminal of at least 80x25"; then
    tm send-keys -t small Escape
    sleep 0.3
    screen_of small | grep -qF "Esc to quit" && fail "small: picture drawn in a small pane"
    tm resize-window -t small -x 80 -y 25
    wait_for small "Esc to quit" && check_legible small
    tm send-keys -t small Escape
    wait_for small "After the graphics screen"
    tm send-keys -t small Escape
fi

for name in plot ascii small; do
    for _ in $(seq 50); do
        [ -s "$work/$name.stty" ] && break
        sleep 0.1
    done
    if [ ! -s "$work/$name.stty" ]; then
        fail "$name: the demo did not end"
    else
        grep -qE '(^| )icanon( |$)' "$work/$name.stty" || fail "$name: canonical mode left off"
        grep -qE '(^| )echo( |$)' "$work/$name.stty" || fail "$name: echo left off"
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures graphics check(s) failed"
    exit 1
fi
echo "all graphics checks passed"
