# The helpers the tmux end-to-end tests share. The sourcing script sets
# `socket` (a private tmux server), `work` (its scratch directory) and
# `failures` (0) first.

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

tm() { tmux -L "$socket" "$@"; }

screen_of() { tm capture-pane -p -t "$1"; }

# Waits up to five seconds for text on the screen.
wait_for() {
    local name=$1 text=$2
    for _ in $(seq 50); do
        screen_of "$name" | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "$name: '$text' never appeared"
    screen_of "$name"
    return 1
}

# A screen row without its trailing blanks.
row() { screen_of "$1" | sed -n "$2p" | sed 's/ *$//'; }
