#!/bin/bash
# The README's two commands on a fresh machine: builds a minimal Debian 12
# with debootstrap in a temporary directory (apt there reaches the package
# mirror this machine uses), copies the working tree in (a clone of its
# repository, with the working tree's files over it) as /root/tuneloft,
# starts ./run.sh in tmux until Tuneloft's main menu shows, then runs
# ./test.sh, and removes the whole system again. While ./run.sh starts,
# another process holds apt's locks there for a while, as an upgrade in the
# background would, and ./run.sh must say that it waits. Needs root,
# debootstrap (installed when missing), tmux and python3 (for the locks); takes
# half an hour or so.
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
for tool in tmux python3; do
    command -v "$tool" >/dev/null || {
        echo "fresh-machine-check: needs $tool on this machine" >&2
        exit 2
    }
done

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
lock_holder=

clean_up() {
    tmux kill-session -t "$session" 2>/dev/null || true
    [ -z "$lock_holder" ] || kill "$lock_holder" 2>/dev/null || true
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

# A clone, so that git works there (a worktree's .git only points to a
# repository elsewhere); then the working tree's files, changes and all.
step "the working tree copied to /root/tuneloft"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git clone -q --no-hardlinks "$source_dir" "$root/root/tuneloft"
else
    mkdir -p "$root/root/tuneloft"
fi
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$root/root/tuneloft" -xf -

inside() {
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM="${TERM_INSIDE:-dumb}" "$@"
}

# The package lists' lock for the first 20 s, dpkg's frontend lock for the
# first 60 s: apt-get update and then, most likely, the installation wait.
step "apt's locks held there for a while, as by another apt run"
python3 - "$root" >"$work/locks.log" 2>&1 <<'PYTHON' &
import fcntl, os, sys, time
root = sys.argv[1]
held = []
for name, seconds in (("var/lib/apt/lists/lock", 20), ("var/lib/dpkg/lock-frontend", 60)):
    fd = os.open(os.path.join(root, name), os.O_RDWR | os.O_CREAT, 0o640)
    fcntl.lockf(fd, fcntl.LOCK_EX)
    held.append((time.monotonic() + seconds, fd))
print("holding", flush=True)
for until, fd in held:
    time.sleep(max(0.0, until - time.monotonic()))
    os.close(fd)
PYTHON
lock_holder=$!
for ((i = 0; i < 50; i++)); do
    grep -q holding "$work/locks.log" && break
    sleep 0.1
done
grep -q holding "$work/locks.log" || { cat "$work/locks.log"; exit 1; }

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
    grep '^Waiting' "$root/root/run.log" || {
        echo "./run.sh did not say that it waited for apt's locks; what it printed:"
        head -n 20 "$root/root/run.log"
        exit 1
    }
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
