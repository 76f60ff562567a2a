#!/bin/sh
# CPU time per key of a scripted workbench session, for one build of the
# program or for two side by side.
#
#   bench/session_cpu.sh PROGRAM [BASELINE_PROGRAM [RUNS]]
#
# The session (workbench_session.keys beside this script, in the key notation
# of tests/sessions) gets four drivers from the sample data/speaker.dat,
# opens the L, H and W plots over and over with digit keys on them, edits the
# amplifier power, the box volume and the system Q, views a driver, toggles
# the graphics mode and goes through the enclosure dialog with its help
# pictures: 1,000 keys, two thirds of them read on a graphics screen. The
# program runs under TUNELOFT_DISPLAY=script in a temporary directory holding
# a copy of the sample file, its screens written to /dev/null; one run plays
# the session ten times, each a whole process, and /usr/bin/time gives their
# user + system seconds. With a baseline the two programs run in turn, RUNS
# times each (default 5), and the ratio is of the medians.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 PROGRAM [BASELINE_PROGRAM [RUNS]]" >&2
    exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
sample="$here/../data/speaker.dat"
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
program=$(absolute "$1")
baseline=${2:+$(absolute "$2")}
runs=${3:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Key notation to the DOS codes the script backend reads: <Name> is a named
# key, <xNN> a byte in hex, line ends are not keys.
perl -e '
    my %named = (Enter => "\r", Esc => "\x1b", BS => "\b", Tab => "\t",
                 Up => "\0\x48", Down => "\0\x50", Left => "\0\x4b", Right => "\0\x4d",
                 Home => "\0\x47", End => "\0\x4f", PgUp => "\0\x49", PgDn => "\0\x51",
                 Ins => "\0\x52", Del => "\0\x53", lt => "<", NUL => "\0");
    $named{"F$_"} = "\0" . chr(0x3a + $_) for 1 .. 10;
    local $/;
    my $text = <STDIN>;
    $text =~ s/[\r\n]//g;
    $text =~ s{<(\w+)>}{
        exists $named{$1} ? $named{$1}
        : $1 =~ /^x([0-9A-Fa-f]{2})$/ ? chr(hex($1))
        : die "unknown key <$1>\n"
    }ge;
    print $text;
' <"$here/workbench_session.keys" >"$work/keys"
keys=$(wc -c <"$work/keys")

# One run: the session played ten times over in one timed shell (the
# clock counts hundredths of a second), as microseconds of CPU per key.
repeats=10
cpu_per_key() {
    rm -rf "$work/run"
    mkdir "$work/run"
    cp "$sample" "$work/run/speaker.dat"
    (cd "$work/run" && TUNELOFT_DISPLAY=script /usr/bin/time -f '%U %S' -o "$work/time" \
        sh -c 'i=0; while [ $i -lt "$2" ]; do "$1" <"$3" >/dev/null || exit 1; i=$((i + 1)); done' \
        session "$1" "$repeats" "$work/keys") || {
        echo "$1 failed on the session" >&2
        exit 1
    }
    awk -v keys="$keys" -v repeats="$repeats" \
        '{ printf "%.1f\n", ($1 + $2) * 1e6 / (keys * repeats) }' "$work/time"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

: >"$work/new"
: >"$work/old"
i=0
while [ "$i" -lt "$runs" ]; do
    cpu_per_key "$program" >>"$work/new"
    [ -z "$baseline" ] || cpu_per_key "$baseline" >>"$work/old"
    i=$((i + 1))
done

new=$(median <"$work/new")
echo "$keys keys, $runs runs"
echo "program:  $(tr '\n' ' ' <"$work/new")-> median $new us of CPU per key"
if [ -n "$baseline" ]; then
    old=$(median <"$work/old")
    echo "baseline: $(tr '\n' ' ' <"$work/old")-> median $old us of CPU per key"
    awk -v a="$new" -v b="$old" 'BEGIN { printf "ratio program / baseline: %.3f\n", a / b }'
fi
