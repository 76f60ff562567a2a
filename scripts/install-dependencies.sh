#!/bin/bash
# Installs the Debian packages Tuneloft builds and tests with, those missing
# only, in one line of its own; apt's output goes to a log file, shown only
# when the installation fails. While another apt or dpkg run holds apt's
# locks, it waits for them, up to five minutes, and says so. Needs root (or
# sudo) when something is missing.
#
#   install-dependencies.sh           what building and running needs
#   install-dependencies.sh --tests   and what the tests need besides
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    libncurses-dev libpng-dev libchafa-dev libsdl2-dev
    libcli11-dev nlohmann-json3-dev libcairo2-dev libcsv-dev libexpat1-dev libpugixml-dev
    libcpp-httplib-dev
    dpkg-dev file man-db
    googletest libgtest-dev libbenchmark-dev
    clang clang-format tmux
)
if [ "${1:-}" = "--tests" ]; then
    # git lists the files the formatting check reads; libclang-rt-14-dev holds
    # clang's fuzzer and sanitizer runtimes; lintian and appstream check the
    # package.
    packages+=(git libclang-rt-14-dev lintian appstream
        xvfb xfonts-base xterm xdotool imagemagick x11-apps libx11-dev desktop-file-utils)
    # The web page's tests run in a real browser.
    packages+=(chromium chromium-driver python3-selenium)
fi
# The web page's libraries come from the npm registry (Debian's Node.js and
# npm where the machine has none of its own).
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

# The page's libraries, pinned by src/web/package-lock.json, installed
# again whenever the lock file is newer than what is there.
page_libraries() {
    local web
    web=$(dirname "$0")/../src/web
    if [ ! -e "$web/node_modules/.package-lock.json" ] ||
        [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
        echo "Installing the web page's libraries (npm ci in src/web)"
        local npm_log
        npm_log=$(dirname "$0")/../build/install-dependencies.npm.log
        mkdir -p "$(dirname "$npm_log")"
        # npm's own output is shown only when it fails, as apt's is.
        if ! (cd "$web" && npm ci --no-audit --no-fund --loglevel=error) >"$npm_log" 2>&1; then
            cat "$npm_log" >&2
            echo "install-dependencies: npm ci in src/web failed" >&2
            exit 1
        fi
    fi
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && { page_libraries; exit 0; }

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
build=$(dirname "$0")/../build
mkdir -p "$build"
build=$(realpath "$build")
log=$build/install-dependencies.log
: >"$log"

# How long one apt step waits for another apt or dpkg run (an upgrade in the
# background, another terminal) to release the lock it needs.
lock_wait_seconds=300

# Runs apt-get as root, its output added to the log. Where another apt or
# dpkg run holds a lock it needs, apt-get fails at once, before it changes
# anything (apt 2.6 can be told to wait for dpkg's locks, never for the
# package lists' or the archives'): this then says in one line what it waits
# for, and tries again every few seconds, for lock_wait_seconds at most.
apt_get() {
    local attempt=$build/install-dependencies.attempt.log
    local started=$SECONDS said=no lock holder
    while true; do
        if "${as_root[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get "$@" \
            >"$attempt" 2>&1; then
            cat "$attempt" >>"$log"
            rm -f "$attempt"
            return 0
        fi
        lock=$(sed -En 's|^E: Could not get lock (/[^ ]*[^. ]).*|\1|p' "$attempt" | head -n 1)
        holder=$(sed -En 's|.* It is held by process ([0-9]+) \((.*)\).*|\2, process \1|p' "$attempt" |
            head -n 1)
        if [ -z "$lock" ] || [ $((SECONDS - started)) -ge "$lock_wait_seconds" ]; then
            cat "$attempt" >>"$log"
            rm -f "$attempt"
            still_held=$lock
            return 1
        fi
        if [ "$said" = no ]; then
            echo "Waiting up to $((lock_wait_seconds / 60)) minutes for another apt or dpkg run" \
                "(${holder:-unknown}) to release $lock"
            said=yes
        fi
        sleep 3
    done
}

echo "Installing ${missing[*]} (apt's output in $log)"
still_held=
if ! { apt_get update -q && apt_get install -y -q --no-install-recommends "${missing[@]}"; }; then
    if [ -n "$still_held" ]; then
        echo "Nothing was installed: another apt or dpkg run still held $still_held after" \
            "$((lock_wait_seconds / 60)) minutes; try again when it has finished" >&2
    else
        cat "$log"
        echo "Installing the packages failed; apt's output is above and in $log" >&2
    fi
    exit 1
fi
page_libraries
