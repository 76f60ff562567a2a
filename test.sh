#!/bin/bash
# Installs what is missing, builds Tuneloft twice (optimised, and with the
# address and undefined-behaviour sanitizers) and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-dependencies.sh --tests
werror="-DTUNELOFT_WERROR=${TUNELOFT_WERROR:-OFF}"
jobs=$(nproc)
for preset in release sanitize; do
    echo "=== $preset build"
    cmake --preset "$preset" "$werror" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
# The driver file reader under libFuzzer (clang), for a bounded time.
echo "=== fuzz: the driver file reader, 60 s"
cmake --preset fuzz "$werror" >/dev/null
cmake --build --preset fuzz -j "$jobs" --target tuneloft_fuzz_driver_reader
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp data/speaker.dat fuzz/corpus/* "$corpus"/
# A crashing input is kept in build/fuzz/ and the report shown.
if ! build/fuzz/fuzz/tuneloft_fuzz_driver_reader -max_total_time=60 -timeout=10 \
    -artifact_prefix=build/fuzz/ "$corpus" >build/fuzz/fuzz.log 2>&1; then
    tail -n 60 build/fuzz/fuzz.log
    exit 1
fi
tail -n 1 build/fuzz/fuzz.log
