#!/bin/bash
# Installs what is missing, checks the formatting, builds Tuneloft twice
# (optimised, and with the address and undefined-behaviour sanitizers), runs
# every test in both and fuzzes the driver file reader and rewrite and the
# kept design's reader and the two imports, a minute each, at once.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-dependencies.sh --tests
echo "=== formatting"
git ls-files -- '*.cpp' '*.hpp' | xargs -P "$(nproc)" -n 20 clang-format --dry-run -Werror
werror="-DTUNELOFT_WERROR=${TUNELOFT_WERROR:-OFF}"
jobs=$(nproc)
passed=0
failed=0
for preset in release sanitize; do
    echo "=== $preset build"
    cmake --preset "$preset" "$werror" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    log=$(mktemp)
    status=0
    ctest --preset "$preset" -j "$jobs" | tee "$log" || status=$?
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" || true)
    rm -f "$log"
    if [ -n "$summary" ]; then
        total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
        bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
        passed=$((passed + total - bad))
        failed=$((failed + bad))
    fi
    if [ "$status" -ne 0 ]; then
        echo "tests: $passed passed, $failed failed"
        exit "$status"
    fi
done
# The whole tree under clang (which checks that it builds warning-free
# there; the sanitize build has run the tests), then each fuzz target under
# libFuzzer with the sanitizers, for a bounded time: the driver file reader,
# the path from a data file to its rewrite, the kept design's reader, the
# CSV and XML imports.
echo "=== fuzz build (clang)"
cmake --preset fuzz "$werror" >/dev/null
cmake --build --preset fuzz -j "$jobs"
fuzz_targets=(driver_reader driver_rewrite kept_design_reader csv_import xml_import)
fuzz_seconds=60
# A target's seeds: the sample data file and fuzz/corpus/, or a corpus of
# its own.
seeds_of() {
    case "$1" in
    kept_design_reader) echo fuzz/kept_design_corpus/* ;;
    csv_import) echo tests/cli/data/drivers_import.csv fuzz/csv_corpus/* ;;
    xml_import) echo tests/cli/data/drivers_qspeakers.xml fuzz/xml_corpus/* ;;
    *) echo data/speaker.dat fuzz/corpus/* ;;
    esac
}
# The targets run at once, one on each core, for the same time.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "=== fuzz: ${fuzz_targets[*]}, ${fuzz_seconds} s each, at once"
for target in "${fuzz_targets[@]}"; do
    mkdir "$work/$target"
    # shellcheck disable=SC2046 # the seeds are file names without blanks
    cp $(seeds_of "$target") "$work/$target"/
    # A crashing input is kept in build/fuzz/ and the report shown.
    "build/fuzz/fuzz/tuneloft_fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=10 \
        -artifact_prefix=build/fuzz/ "$work/$target" >"build/fuzz/$target.log" 2>&1 &
    echo $! >"$work/$target.pid"
done
fuzz_failed=0
for target in "${fuzz_targets[@]}"; do
    if ! wait "$(cat "$work/$target.pid")"; then
        tail -n 60 "build/fuzz/$target.log"
        fuzz_failed=1
    else
        echo "$target: $(tail -n 1 "build/fuzz/$target.log")"
    fi
done
[ "$fuzz_failed" -eq 0 ] || exit 1
echo "tests: $passed passed, $failed failed"
