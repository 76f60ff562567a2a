#!/bin/bash
# The Debian package as a user gets it: cpack makes it from the build, dpkg
# unpacks it into a temporary root, and the test checks its control fields,
# that every file lies where a Debian program keeps it and nowhere else, that
# the manual page renders without a warning, that the desktop entry is valid
# and that both unpacked programs run.
#
#   package_test.sh BUILD_DIR SOURCE_DIR WITH_WINDOW(ON|OFF)
set -u
build=$(realpath "$1")
source=$(realpath "$2")
with_window=$3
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
if [ "$with_window" = ON ]; then
    [[ $depends == *libsdl2-2.0-0* ]] || fail "Depends lacks libsdl2-2.0-0: $depends"
fi
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# Nothing outside /usr, and exactly the files of the install layout.
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$')
[ -z "$outside" ] || fail "files outside /usr: $outside"
expected="./usr/bin/tuneloft
./usr/bin/tuneloft87
./usr/share/applications/tuneloft.desktop
./usr/share/icons/hicolor/scalable/apps/tuneloft.svg
./usr/share/man/man1/tuneloft.1.gz
./usr/share/man/man1/tuneloft87.1.gz
./usr/share/tuneloft/speaker.dat"
files=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{print $6}' | sort)
[ "$files" = "$expected" ] || fail "the package holds:
$files"

root="$work/root"
dpkg -x "$deb" "$root" || fail "dpkg -x failed"

for program in tuneloft tuneloft87; do
    [ -x "$root/usr/bin/$program" ] || fail "$program is not an executable in /usr/bin"
    readelf -d "$root/usr/bin/$program" 2>/dev/null | grep -qE 'RPATH|RUNPATH' &&
        fail "$program keeps a library path of the build"
    # The unpacked program runs: T, then Esc at the main menu.
    screens=$(cd "$work" && printf 't\033' | TUNELOFT_DISPLAY=script ASAN_OPTIONS=detect_leaks=0 \
        "$root/usr/bin/$program" 2>&1)
    status=$?
    [ "$status" = 0 ] || fail "$program: exit status $status"
    [[ $screens == *"[T] Toggle graphics mode(Now in EGA)"* ]] ||
        fail "$program: the main menu did not show EGA after T"
done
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
for word in TUNELOFT_DISPLAY TUNELOFT_GRAPHICS TUNELOFT_SNAPSHOT_DIR /usr/share/tuneloft/speaker.dat \
    "Nordwave@NW-10@paper cone woofer@"; do
    printf '%s\n' "$text" | grep -qF -- "$word" || fail "the manual page does not mention $word"
done
alias_text=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/tuneloft87.1.gz" 2>/dev/null)
[ "$alias_text" = "$text" ] || fail "tuneloft87(1) is not the same page"
lexgrog "$page" 2>/dev/null | grep -q "tuneloft87 - design loudspeaker enclosures" ||
    fail "whatis finds no entry for tuneloft87"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/tuneloft.desktop" ||
        fail "the desktop entry is not valid"
fi
grep -q '^Exec=.*tuneloft$' "$root/usr/share/applications/tuneloft.desktop" ||
    fail "the desktop entry does not start tuneloft"

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed"
    exit 1
fi
echo "all package checks passed"
