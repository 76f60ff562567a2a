#!/bin/bash
# The real program in a real terminal: tmux runs it as a user would, keys are
# typed with send-keys and the screen read with capture-pane. Checks the exact
# menu, its colours, the mode toggle, the EGA argument, the notice of a small
# terminal and the redraw on resize, and that every way out (Esc, Ctrl-C,
# SIGTERM, a hang-up, a crash signal) leaves a sane terminal behind.
set -u
program=$(realpath "$1")
work=$(mktemp -d)
socket="tuneloft-test-$$"
failures=0
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

source "$(dirname "$0")/support/tmux_session.sh"

# Starts the program in a fresh session of the given size, with the settings
# in `program_env` if any; the shell records the terminal's modes before and
# after it (stty -g) and, once it is gone, its status ($?, 128 + the signal
# for one that ended it) and the modes as text. No core files are written.
start() {
    local name=$1 width=$2 height=$3
    shift 3
    rm -f "$work/$name.stty" "$work/$name.status" "$work/$name.before" "$work/$name.after"
    tm new-session -d -s "$name" -x "$width" -y "$height" \
        "trap : INT; ulimit -c 0; cd '$work' && stty -g > '$work/$name.before' && TUNELOFT_GRAPHICS=symbols ${program_env:-} '$program' $*; echo \$? > '$work/$name.status'; stty -g > '$work/$name.after'; stty -a > '$work/$name.stty'; sleep 30"
}

wait_for_file() {
    for _ in $(seq 50); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# The terminal is sane again: echo and canonical mode are on.
check_restored() {
    local name=$1
    if ! wait_for_file "$work/$name.stty"; then
        fail "$name: the program did not end"
        return
    fi
    grep -qE '(^| )icanon( |$)' "$work/$name.stty" || fail "$name: canonical mode left off"
    grep -qE '(^| )echo( |$)' "$work/$name.stty" || fail "$name: echo left off"
}

# The program running in a session's pane: the child of the pane's shell.
program_pid() {
    local shell
    shell=$(tm display -p -t "$1" '#{pane_pid}')
    for _ in $(seq 50); do
        pgrep -P "$shell" && return 0
        sleep 0.1
    done
    return 1
}

expect_row() {
    local name=$1 r=$2 text=$3
    local got
    got=$(row "$name" "$r")
    [ "$got" = "$text" ] || fail "$name: row $r is '$got', not '$text'"
}

# The main menu, exactly, yellow on blue; T at once; Esc ends it.
start menu 80 25
if wait_for menu "Welcome to Tuneloft"; then
    expect_row menu 1 "                         Welcome to Tuneloft ver 1.00."
    expect_row menu 19 "[B] Build enclosures"
    expect_row menu 20 "[E] Edit driver specifications"
    expect_row menu 21 "[T] Toggle graphics mode(Now in VGA)"
    expect_row menu 22 "[Esc] Return to DOS"
    coloured=$(tm capture-pane -p -e -t menu | head -1)
    case "$coloured" in
    *$'\e[93m'*$'\e[44m'* | *$'\e[44m'*$'\e[93m'* | *$'\e[93;44m'*) ;;
    *) fail "menu: not bright yellow on blue: $(printf '%q' "$coloured")" ;;
    esac
    tm send-keys -t menu T
    wait_for menu "(Now in EGA)"
    tm send-keys -t menu t
    wait_for menu "(Now in VGA)"
    tm send-keys -t menu B
    wait_for menu "Number of enclosures:"
    tm send-keys -t menu Escape
    wait_for menu "Are you sure you want to quit[Y,N]?"
    tm send-keys -t menu y
    wait_for menu "[B] Build enclosures"
    tm send-keys -t menu Escape
    check_restored menu
    [ "$(cat "$work/menu.status" 2>/dev/null)" = 0 ] || fail "menu: exit status not 0"
fi

# A design from the sample file, its three plots legible in 80x25, and the
# workbench intact after each.
cp "$(dirname "$0")/../data/speaker.dat" "$work/speaker.dat"
start plots 80 25
if wait_for plots "Welcome"; then
    tm send-keys -t plots B G Enter Enter y o Enter
    wait_for plots "The amplifier is supplying"
    before=$(screen_of plots)
    tm send-keys -t plots L
    for text in "Esc to quit" "10 hz" "200 hz" "+ 12 db" "- 12 db" "Design Type" \
        "1 -->  Single    Ported  Nordwave" "1, 2, 3, or 4 to redraw plot"; do
        wait_for plots "$text"
    done
    tm send-keys -t plots Escape
    wait_for plots "[V] View driver specs"
    [ "$(screen_of plots)" = "$before" ] || fail "plots: the workbench did not come back intact"
    tm send-keys -t plots H
    wait_for plots "127 db" && wait_for plots "103 db"
    tm send-keys -t plots Escape
    wait_for plots "[V] View driver specs"
    tm send-keys -t plots W
    wait_for plots "510 watts" && wait_for plots "30  watts"
    tm send-keys -t plots x
    wait_for plots "[V] View driver specs"
    [ "$(screen_of plots)" = "$before" ] || fail "plots: the workbench did not come back intact"
    tm send-keys -t plots Escape y Escape
    check_restored plots
fi

# The EGA argument.
start ega 80 25 EGA
wait_for ega "(Now in EGA)" && tm send-keys -t ega Escape
check_restored ega

# The screen's rows run together, blanks squeezed: a text wrapped over
# several rows reads as one line.
screen_text() { screen_of "$1" | tr '\n' ' ' | tr -s ' ' | sed 's/^ //; s/ $//'; }

# A small terminal shows a notice until it is large enough; the notice wraps
# to the terminal's width and always says both sizes.
start small 60 20
if wait_for small "needs a terminal of at least 80x25"; then
    notice="Tuneloft needs a terminal of at least 80x25 characters; this one is 60x20."
    [ "$(screen_text small)" = "$notice" ] || fail "small: the notice is '$(screen_text small)'"
    expect_row small 2 "one is 60x20."
    tm resize-window -t small -x 20 -y 5
    wait_for small "20x5."
    expect_row small 1 "Tuneloft needs a"
    expect_row small 4 "this one is 20x5."
    expect_row small 5 ""
    tm resize-window -t small -x 80 -y 25
    wait_for small "[B] Build enclosures"
    tm send-keys -t small Escape
    check_restored small
fi

# Started in a terminal too narrow for the notice's longest word.
start tiny 4 3
if wait_for tiny "Tune"; then
    expect_row tiny 1 "Tune"
    tm resize-window -t tiny -x 80 -y 25
    wait_for tiny "[B] Build enclosures"
    tm send-keys -t tiny Escape
    check_restored tiny
fi

# Ctrl-Z suspends it to an interactive shell, and fg brings it back redrawn.
tm new-session -d -s suspend -x 80 -y 25 "bash --norc --noprofile -i"
tm send-keys -t suspend "cd '$work' && PS1='shell> ' && '$program'; stty -a > '$work/suspend.stty'" Enter
if wait_for suspend "Welcome"; then
    tm send-keys -t suspend C-z
    wait_for suspend "Stopped"
    screen_of suspend | grep -qF "Welcome" && fail "suspend: the menu stayed on the shell's screen"
    tm send-keys -t suspend "fg" Enter
    wait_for suspend "[B] Build enclosures"
    tm send-keys -t suspend Escape
    check_restored suspend
fi

# Ctrl-C, SIGTERM and a hang-up end it with the terminal restored.
start interrupt 80 25
wait_for interrupt "Welcome" && tm send-keys -t interrupt C-c
check_restored interrupt

start terminate 80 25
if wait_for terminate "Welcome"; then
    pid=$(program_pid terminate | head -1)
    [ -n "$pid" ] && kill -TERM "$pid" || fail "terminate: no process to signal"
    check_restored terminate
fi

start hangup 80 25
if wait_for hangup "Welcome"; then
    pid=$(program_pid hangup | head -1)
    tm kill-session -t hangup
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "hangup: the program is still running"
fi

# A crash signal sent from outside restores the terminal and then ends the
# program with that signal. The sanitizer build would report a SEGV, BUS or
# FPE itself and exit with status 1; its handling of those is turned off here
# so that the signals reach the program as in a release build (the unit
# tests check that a handler installed before, as a sanitizer's is, still
# gets them).
sanitizer_signals_off="handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"
for signal in SEGV BUS FPE ILL ABRT; do
    name="crash_$signal"
    program_env="ASAN_OPTIONS=$sanitizer_signals_off UBSAN_OPTIONS=$sanitizer_signals_off" \
        start "$name" 80 25
    wait_for "$name" "Welcome" || continue
    pid=$(program_pid "$name" | head -1)
    if [ -z "$pid" ]; then
        fail "$name: no process to signal"
        continue
    fi
    kill -"$signal" "$pid"
    check_restored "$name"
    kill -0 "$pid" 2>/dev/null && fail "$name: the program is still running"
    expected=$((128 + $(kill -l "$signal")))
    status=$(cat "$work/$name.status" 2>/dev/null)
    [ "$status" = "$expected" ] || fail "$name: status '$status', not $expected"
    cmp -s "$work/$name.before" "$work/$name.after" || fail "$name: the terminal's modes changed"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures terminal check(s) failed"
    exit 1
fi
echo "all terminal checks passed"
