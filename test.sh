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
