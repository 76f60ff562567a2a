#!/bin/bash
# The Debian package as a user gets it: cpack makes it from the build, dpkg
# unpacks it into a temporary root, and the test checks its control fields,
# that every file lies where a Debian program keeps it and nowhere else, that
# lintian finds no error or warning, the copyright file and the changelog,
# that the manual page renders without a warning, that the desktop entry and
# the software centre's description are valid, that both unpacked programs
# run and answer --help and --version, that they load SDL2 only through the
# window module, which they find in the unpacked tree, and the desktop
# launcher's first and second start.
#
#   package_test.sh BUILD_DIR SOURCE_DIR WINDOW_MODULE
#
# WINDOW_MODULE is the window module's path under the prefix (lib/...), or
# "none" for a build without the window.
set -u
build=$(realpath "$1")
source=$(realpath "$2")
window_module=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack did not make a package"
    exit 1
fi
deb=$(ls "$work"/out/tuneloft_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || {
    fail "no tuneloft_*.deb made"
    exit 1
}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tuneloft ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$(sed -n 's/^project(tuneloft VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")" ] ||
    fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
for library in libncursesw6 libpng16-16; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
if [ "$window_module" != none ]; then
    [[ $depends == *libsdl2-2.0-0* ]] || fail "Depends lacks libsdl2-2.0-0: $depends"
fi
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# Nothing outside /usr, and exactly the files of the install layout.
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$')
[ -z "$outside" ] || fail "files outside /usr: $outside"
expected="./usr/bin/tuneloft
./usr/bin/tuneloft-cli
./usr/bin/tuneloft87
./usr/libexec/tuneloft/tuneloft-desktop
./usr/share/applications/tuneloft.desktop
./usr/share/bash-completion/completions/tuneloft-cli
./usr/share/doc/tuneloft/changelog.gz
./usr/share/doc/tuneloft/copyright
./usr/share/doc/tuneloft/web-api.md.gz
./usr/share/icons/hicolor/scalable/apps/tuneloft.svg
./usr/share/man/man1/tuneloft-cli.1.gz
./usr/share/man/man1/tuneloft.1.gz
./usr/share/man/man1/tuneloft87.1.gz
./usr/share/metainfo/org.example.tuneloft.metainfo.xml
./usr/share/tuneloft/speaker.dat
./usr/share/tuneloft/web/api.js
./usr/share/tuneloft/web/app.js
./usr/share/tuneloft/web/icon.svg
./usr/share/tuneloft/web/index.html
./usr/share/tuneloft/web/plots.js
./usr/share/tuneloft/web/style.css
./usr/share/tuneloft/web/uPlot.iife.min.js
./usr/share/tuneloft/web/uPlot.min.css"
if [ "$window_module" != none ]; then
    expected=$(printf '%s\n./usr/%s\n' "$expected" "$window_module" | sort)
fi
files=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{print $6}' | sort)
[ "$files" = "$expected" ] || fail "the package holds:
$files"

root="$work/root"
dpkg -x "$deb" "$root" || fail "dpkg -x failed"

# Debian's own checks: no error and no warning.
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
        fail "lintian: $(grep -E '^[EW]:' "$work/lintian.log")"
fi

# The licence, machine-readable, with the fonts' origin; the changelog of
# this version.
copyright="$root/usr/share/doc/tuneloft/copyright"
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
grep -q '^License: Expat$' "$copyright" || fail "the copyright file names no MIT (Expat) licence"
grep -q 'MIT licence' "$copyright" || fail "the copyright file does not say MIT"
grep -q 'console-setup-linux' "$copyright" && grep -q '^License: public-domain$' "$copyright" ||
    fail "the copyright file does not give the fonts' origin and public-domain status"
cmp -s "$copyright" "$source/packaging/copyright" || fail "the copyright file differs from packaging/"
zcat "$root/usr/share/doc/tuneloft/changelog.gz" | head -1 | grep -q "^tuneloft ($(field Version))" ||
    fail "the changelog does not begin with this version"

# The software centre's description.
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.tuneloft.metainfo.xml" \
        >"$work/appstream.log" 2>&1 || fail "appstreamcli: $(cat "$work/appstream.log")"
fi

for program in tuneloft tuneloft87; do
    [ -x "$root/usr/bin/$program" ] || fail "$program is not an executable in /usr/bin"
    # Usage and version, each answered at once.
    help=$("$root/usr/bin/$program" --help)
    [ $? = 0 ] || fail "$program --help: exit status not 0"
    [[ $help == "Usage: $program [ega]"* && $help == *TUNELOFT_DISPLAY* &&
        $help == *"man $program"* && $help == *"$root/usr/share/tuneloft/speaker.dat"* ]] ||
        fail "$program --help says: $help"
    [ "$("$root/usr/bin/$program" --version)" = "$program $(field Version)" ] ||
        fail "$program --version says: $("$root/usr/bin/$program" --version)"
    readelf -d "$root/usr/bin/$program" 2>/dev/null | grep -qE 'RPATH|RUNPATH' &&
        fail "$program keeps a library path of the build"
    # SDL2 only in the window module, which the program finds in its own
    # tree: asked for a window without a desktop, it gets as far as SDL.
    readelf -d "$root/usr/bin/$program" | grep -q 'NEEDED.*libSDL2' &&
        fail "$program itself needs SDL2"
    if [ "$window_module" != none ]; then
        message=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY TUNELOFT_DISPLAY=window \
            ASAN_OPTIONS=detect_leaks=0 "$root/usr/bin/$program" </dev/null 2>&1)
        [ "$message" = "tuneloft: cannot open a window: no desktop display (DISPLAY and WAYLAND_DISPLAY are not set)" ] ||
            fail "$program without a desktop says: $message"
    fi
    # The unpacked program runs: T, then Esc at the main menu.
    screens=$(cd "$work" && printf 't\033' | TUNELOFT_DISPLAY=script ASAN_OPTIONS=detect_leaks=0 \
        "$root/usr/bin/$program" 2>&1)
    status=$?
    [ "$status" = 0 ] || fail "$program: exit status $status"
    [[ $screens == *"[T] Toggle graphics mode(Now in EGA)"* ]] ||
        fail "$program: the main menu did not show EGA after T"
done
if [ "$window_module" != none ]; then
    readelf -d "$root/usr/$window_module" | grep -q 'NEEDED.*libSDL2' ||
        fail "the window module does not need SDL2"
fi
cmp -s "$root/usr/share/tuneloft/speaker.dat" "$source/data/speaker.dat" ||
    fail "the sample driver file differs from data/speaker.dat"

# The manual page renders without a warning, under both names, with the
# sections a user looks for.
page="$root/usr/share/man/man1/tuneloft.1.gz"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man -l warns: $warnings"
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS ENVIRONMENT "DATA FILE" FILES \
    "EXIT STATUS" EXAMPLES; do
    printf '%s\n' "$text" | grep -q "^$heading\$" || fail "the manual page has no $heading"
done
for word in TUNELOFT_DISPLAY TUNELOFT_GRAPHICS TUNELOFT_SNAPSHOT_DIR TUNELOFT_DESIGN_DIR /usr/share/tuneloft/speaker.dat \
    "Nordwave@NW-10@paper cone woofer@"; do
    printf '%s\n' "$text" | grep -qF -- "$word" || fail "the manual page does not mention $word"
done
alias_text=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/tuneloft87.1.gz" 2>/dev/null)
[ "$alias_text" = "$text" ] || fail "tuneloft87(1) is not the same page"
lexgrog "$page" 2>/dev/null | grep -q "tuneloft87 - design loudspeaker enclosures" ||
    fail "whatis finds no entry for tuneloft87"

# tuneloft-cli: it runs from the unpacked tree, answers --help and
# --version, has its manual page and a bash completion of its subcommands.
cli="$root/usr/bin/tuneloft-cli"
[ "$("$cli" --version)" = "tuneloft-cli $(field Version)" ] || fail "tuneloft-cli --version says: $("$cli" --version)"
help=$("$cli" --help) || fail "tuneloft-cli --help: exit status not 0"
for command in drivers design plot rank solve import export serve; do
    [[ $help == *"$command"* ]] || fail "tuneloft-cli --help does not list $command"
done
readelf -d "$cli" 2>/dev/null | grep -qE 'RPATH|RUNPATH' && fail "tuneloft-cli keeps a library path of the build"
report=$(cd "$work" && ASAN_OPTIONS=detect_leaks=0 "$cli" design 1 --file "$root/usr/share/tuneloft/speaker.dat" 2>&1)
[[ $report == "Nordwave NW-10 paper cone woofer"* ]] || fail "tuneloft-cli design 1 says: $report"
# tuneloft-cli serve from the unpacked tree serves the page it was packaged
# with: its first line is the address, and the page is the package's file.
(cd "$work" && ASAN_OPTIONS=detect_leaks=0 "$cli" serve --port 0 --file "$root/usr/share/tuneloft/speaker.dat" \
    --designs "$work/designs" >"$work/serve.out" 2>"$work/serve.err" & echo $! >"$work/serve.pid")
for _ in $(seq 100); do
    [ -s "$work/serve.out" ] && break
    sleep 0.1
done
address=$(head -1 "$work/serve.out")
[[ $address =~ ^http://127\.0\.0\.1:[0-9]+/\?token=[0-9a-f]{64}$ ]] ||
    fail "tuneloft-cli serve says: $address $(cat "$work/serve.err")"
served=$(python3 -c 'import sys, urllib.request
url, token = sys.argv[1].split("?token=")
request = urllib.request.Request(url + "app.js", headers={"Authorization": "Bearer " + token})
sys.stdout.buffer.write(urllib.request.urlopen(request, timeout=10).read())' "$address" 2>&1 | sha256sum)
[ "$served" = "$(sha256sum <"$root/usr/share/tuneloft/web/app.js")" ] ||
    fail "tuneloft-cli serve does not serve the package's page"
kill "$(cat "$work/serve.pid")"
for _ in $(seq 50); do
    kill -0 "$(cat "$work/serve.pid")" 2>/dev/null || break
    sleep 0.1
done

page="$root/usr/share/man/man1/tuneloft-cli.1.gz"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man -l tuneloft-cli warns: $warnings"
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
for heading in NAME SYNOPSIS DESCRIPTION COMMANDS "EXIT STATUS" EXAMPLES; do
    printf '%s\n' "$text" | grep -q "^$heading\$" || fail "tuneloft-cli(1) has no $heading"
done
completion="$root/usr/share/bash-completion/completions/tuneloft-cli"
bash -n "$completion" || fail "the bash completion is not valid bash"
words=$(bash -c 'source "$1"; COMP_WORDS=(tuneloft-cli de); COMP_CWORD=1; _tuneloft_cli; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion")
[ "$words" = design ] || fail "the completion of 'tuneloft-cli de' gives: $words"
words=$(bash -c 'source "$1"; COMP_WORDS=(tuneloft-cli design --box ""); COMP_CWORD=3; _tuneloft_cli; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion")
[ "$words" = "$(printf 'closed\nported\nbandpass4\npassive')" ] || fail "the completion of --box gives: $words"

# `cmake --install` lays out the same files as the package, under any prefix.
DESTDIR="$work/installed" cmake --install "$build" --prefix /opt/tl >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -5 "$work/install.log")"
for file in bin/tuneloft-cli share/man/man1/tuneloft-cli.1.gz share/man/man1/tuneloft.1.gz \
    share/bash-completion/completions/tuneloft-cli share/metainfo/org.example.tuneloft.metainfo.xml; do
    [ -f "$work/installed/opt/tl/$file" ] || fail "cmake --install did not install $file"
done

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/tuneloft.desktop" ||
        fail "the desktop entry is not valid"
fi
grep -qx 'Exec=/usr/libexec/tuneloft/tuneloft-desktop' "$root/usr/share/applications/tuneloft.desktop" ||
    fail "the desktop entry does not start the launcher"

# The desktop launcher, first and second start in a new home: it makes the
# user's data directory with a copy of the sample, never overwrites what is
# there, and starts the program in it (the chooser lists the file there).
launcher="$root/usr/libexec/tuneloft/tuneloft-desktop"
choose_and_leave=$(printf 'bg\r\033\033y\033')
start_from_desktop() {
    (cd "$work" && printf '%s' "$choose_and_leave" | env -u XDG_DATA_HOME HOME="$work/home" \
        TUNELOFT_DISPLAY=script ASAN_OPTIONS=detect_leaks=0 "$launcher" "$@" 2>&1)
}
mkdir -p "$work/home"
data_dir="$work/home/.local/share/tuneloft"
screens=$(start_from_desktop)
cmp -s "$data_dir/speaker.dat" "$source/data/speaker.dat" ||
    fail "the first start did not copy the sample into $data_dir"
[[ $screens == *"Drivers in this file: 045"* ]] || fail "the first start did not run in $data_dir"
printf 'Mine@M1@kept@\r\n1 2 3 4 5\r\n6 7 8 9\r\n' >"$data_dir/speaker.dat"
screens=$(start_from_desktop)
[ "$(cat "$data_dir/speaker.dat")" = "$(printf 'Mine@M1@kept@\r\n1 2 3 4 5\r\n6 7 8 9\r\n')" ] ||
    fail "the second start changed the user's speaker.dat"
[[ $screens == *"Drivers in this file: 001"* ]] || fail "the second start did not run in $data_dir"
screens=$(cd "$work" && printf '\033' | XDG_DATA_HOME="$work/xdg" TUNELOFT_DISPLAY=script \
    ASAN_OPTIONS=detect_leaks=0 "$launcher" 2>&1)
[ -f "$work/xdg/tuneloft/speaker.dat" ] || fail "the launcher did not use XDG_DATA_HOME"

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed"
    exit 1
fi
echo "all package checks passed"
