#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test.
#   scripts/run-tests.sh [default|asan|tsan]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
scripts/setup.sh --tests
cmake --preset "$preset" -DEDITOR_BUILD_TESTS=ON
cmake --build --preset "$preset"
ctest --preset "$preset"
