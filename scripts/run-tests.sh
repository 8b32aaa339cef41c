#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test.
#   scripts/run-tests.sh [default|asan|tsan]
# The default run ends with a short fixed-budget run of the SysEx decoder's
# fuzz target (a clang build of its own in build/fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
scripts/setup.sh --tests
cmake --preset "$preset" -DEDITOR_BUILD_TESTS=ON
cmake --build --preset "$preset"
ctest --preset "$preset"

if [[ "$preset" == "default" ]]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  # A fixed seed and run count over a fresh copy of the seed corpus, so the
  # run is the same every time and the committed corpus stays untouched.
  corpus=build/fuzz/ci-corpus
  rm -rf "$corpus" && mkdir -p "$corpus" && cp tests/fuzz/corpus/* "$corpus"/
  build/fuzz/bin/fuzz_decoder -seed=1 -runs=100000 "$corpus" >build/fuzz/ci-run.log 2>&1 \
    || { tail -n 60 build/fuzz/ci-run.log; exit 1; }
  echo "fuzz_decoder: $(grep -Eo 'Done [0-9]+ runs' build/fuzz/ci-run.log) without a finding"
fi
