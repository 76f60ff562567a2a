#!/bin/bash
# The README's two commands on a fresh machine: builds a minimal Debian 12
# with debootstrap in a temporary directory (apt there reaches the package
# mirror this machine uses), copies the working tree in, starts ./run.sh in
# tmux until Tuneloft's main menu shows, then runs ./test.sh, and removes the
# whole system again. Needs root, debootstrap (installed when missing) and
# tmux; takes half an hour or so.
#
#   scripts/fresh-machine-check.sh [--keep]   --keep leaves the system for a look
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
keep=${1:-}
suite=bookworm
menu_wait_seconds=1800

[ "$(id -u)" -eq 0 ] || {
    echo "fresh-machine-check: run it as root (debootstrap and chroot need it)" >&2
    exit 2
}
command -v tmux >/dev/null || {
    echo "fresh-machine-check: needs tmux on this machine" >&2
    exit 2
}

# The Debian mirror this machine's apt uses, from either form of its sources.
debian_mirror() {
    local uri
    uri=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' |
        grep -v -- '-security' | head -1 || true)
    if [ -z "$uri" ]; then
        uri=$(grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
            grep " $suite " | grep -v -- '-security' | awk '{print $2}' | head -1 || true)
    fi
    echo "${uri:-http://deb.debian.org/debian}"
}
mirror=$(debian_mirror)

work=$(mktemp -d /var/tmp/tuneloft-fresh-XXXXXX)
root=$work/root
session=tuneloft-fresh-$$
log=$work/check.log
mounted=()

clean_up() {
    tmux kill-session -t "$session" 2>/dev/null || true
    # Programs the tests left running inside would hold the mounts.
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "$pid" 2>/dev/null
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    done
    if [ "$keep" = --keep ]; then
        echo "the system is kept in $root"
    else
        rm -rf "$work"
    fi
}
trap clean_up EXIT

step() { echo "== $*"; }

if ! command -v debootstrap >/dev/null; then
    step "installing debootstrap"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; exit 1; }
fi

step "a minimal Debian 12 from $mirror"
if ! debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
    tail -n 30 "$work/debootstrap.log"
    exit 1
fi
# apt there uses the sources this machine uses, or the mirror alone.
if ls /etc/apt/sources.list.d/debian.sources >/dev/null 2>&1; then
    cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
    : >"$root/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
for point in proc sys dev dev/pts; do
    mount --bind "/$point" "$root/$point"
    mounted+=("$root/$point")
done

step "the working tree copied to /root/tuneloft"
mkdir -p "$root/root/tuneloft"
tar -C "$source_dir" --exclude=./build -cf - . | tar -C "$root/root/tuneloft" -xf -

inside() {
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM="${TERM_INSIDE:-dumb}" "$@"
}

step "./run.sh, in tmux, until the main menu shows"
tmux new-session -d -s "$session" -x 80 -y 25 \
    "chroot $root /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
     TERM=screen /bin/bash -c 'cd /root/tuneloft && ./run.sh >/root/run.log 2>&1 </dev/tty; \
     echo run.sh ended with \$? >>/root/run.log; sleep 3600'"
menu_shown=no
for ((waited = 0; waited < menu_wait_seconds; waited += 5)); do
    screen=$(tmux capture-pane -p -t "$session" 2>/dev/null || true)
    if [[ $screen == *"[B] Build enclosures"* && $screen == *"[Esc] Return to DOS"* ]]; then
        menu_shown=yes
        break
    fi
    if grep -q 'run.sh ended' "$root/root/run.log" 2>/dev/null; then
        break
    fi
    sleep 5
done
if [ "$menu_shown" = yes ]; then
    tmux send-keys -t "$session" Escape
    sleep 2
    echo "./run.sh: the main menu showed after about $waited s"
    echo "$screen" | sed -n '/Welcome/p;/\[B\]/,/\[Esc\]/p'
else
    echo "./run.sh: no main menu after $waited s; what it printed:"
    tail -n 40 "$root/root/run.log" 2>/dev/null || true
    exit 1
fi
tmux kill-session -t "$session" 2>/dev/null || true

step "./test.sh"
started=$SECONDS
if inside /bin/bash -c 'cd /root/tuneloft && ./test.sh' >"$log" 2>&1; then
    status=0
else
    status=$?
fi
echo "./test.sh: exit status $status after $((SECONDS - started)) s"
grep -E '^(===|tests:|Installing)' "$log" || true
if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    exit 1
fi
echo "fresh-machine check passed"
