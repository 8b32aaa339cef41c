#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test.
#   scripts/run-tests.sh [default|asan|tsan] [ctest options...]
# Options after the preset go to ctest (for example -j 16, or -R to pick tests).
# The default run also makes a short fixed-budget run of each fuzz target (a
# clang build of its own in build/fuzz/), unless EDITOR_SKIP_FUZZ is set (the
# loaded runs of scripts/run-tests-loaded.sh repeat the tests, not the fuzz).
set -euo pipefail
# A JACK client must never start a server of its own behind our back.
export JACK_NO_START_SERVER=1
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift $(( $# > 0 ? 1 : 0 ))
scripts/setup.sh --tests
cmake --preset "$preset" -DEDITOR_BUILD_TESTS=ON
cmake --build --preset "$preset"

# A short fixed run of each fuzz target first, so the test summary stays the
# last thing printed.
if [[ "$preset" == "default" && -z "${EDITOR_SKIP_FUZZ:-}" ]]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  # A fixed seed and run count, so the run is the same every time and on
  # every machine, and the committed corpus stays untouched:
  # - the seeds are handed over as a list in a fixed order: libFuzzer runs
  #   the seeds of one size in the order it found them, and a folder lists
  #   its files in an order of the file system's own; new inputs go into a
  #   fresh folder;
  # - every path is relative to the project and keeps its length: what the
  #   process allocates shapes the heap, and some paths of Qt's containers
  #   follow the addresses the inputs' allocations get from it;
  # - no mutations from the values the code compared (-use_cmp=0): among
  #   them are addresses, which differ from process to process;
  # - no memory watch thread (-rss_limit_mb=0; -malloc_limit_mb keeps the
  #   limit on one allocation): its start-up allocations can fall into the
  #   first inputs, and an input that allocates more than it frees is run
  #   again for the leak check, which moves every later allocation to other
  #   addresses; nor the allocator's purge every second that comes without
  #   it, which does the same;
  # - the targets pin what else would differ (Qt's hash seed, the time zone,
  #   the locale: tests/fuzz/fuzzinit.cpp; checks that follow addresses: the
  #   fuzz preset, tests/fuzz/CMakeLists.txt).
  # A bank file run reads a file of some kilobytes through the whole reader
  # and checks three banks after it, so it gets fewer runs for about the
  # same time.
  for run in decoder:100000 bankfile:10000 database:100000 structure:100000; do
    target="${run%%:*}"
    corpus="build/fuzz/ci-corpus-$target"
    log="build/fuzz/ci-run-$target.log"
    rm -rf "$corpus" && mkdir -p "$corpus"
    find tests/fuzz/corpus/"$target" -type f | LC_ALL=C sort | paste -sd, | tr -d "\n" >"build/fuzz/ci-seeds-$target.txt"
    build/fuzz/bin/fuzz_"$target" -seed=1 -runs="${run##*:}" -reload=0 -use_cmp=0 \
      -rss_limit_mb=0 -purge_allocator_interval=-1 -malloc_limit_mb=2048 \
      -seed_inputs=@"build/fuzz/ci-seeds-$target.txt" "$corpus" >"$log" 2>&1 \
      || { tail -n 60 "$log"; exit 1; }
    echo "fuzz_$target: $(grep -Eo 'Done [0-9]+ runs' "$log") without a finding"
  done
fi

# The cross-process MIDI tests need a JACK server. Start one of this run's own
# on the dummy backend (64-frame periods), under a name of its own, and stop
# it again at the end: two runs side by side (another clone, another preset)
# on one server would see each other's clients come and go while they open
# ports, and stall each other's periods. Only where none can be started do
# the tests use a server that is running already. Once a server is up here,
# those tests must run, not skip.
# Synchronous mode (-S): without realtime scheduling a client often misses its
# 1.3 ms period, and an asynchronous server then drops or repeats the MIDI
# events of that period; a synchronous one waits for the late client, up to
# the client time-out (-t, in ms; by default only two periods, which a busy
# machine overruns, losing the period's events all the same). Two seconds:
# a client that a loaded machine (or a sanitizer) holds back longer than a
# tenth of a second is otherwise thrown out of the graph, and the test that
# owns it never hears from the keyboard again.
jack_pid=""
stop_jack() { [[ -n "$jack_pid" ]] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null; true; }
trap stop_jack EXIT
if command -v jackd >/dev/null; then
  server="editor-tests-$$"
  jackd -n "$server" -S -t 2000 --no-realtime -d dummy -r 48000 -p 64 >"build/$preset/jackd.log" 2>&1 &
  jack_pid=$!
  for _ in $(seq 1 50); do
    JACK_DEFAULT_SERVER="$server" jack_lsp >/dev/null 2>&1 && break
    sleep 0.1
  done
  if JACK_DEFAULT_SERVER="$server" jack_lsp >/dev/null 2>&1; then
    export JACK_DEFAULT_SERVER="$server"
  else
    stop_jack
    jack_pid=""
  fi
fi
if jack_lsp >/dev/null 2>&1; then
  export EDITOR_E2E_REQUIRE_JACK=1
else
  echo "No JACK server could be started; the cross-process MIDI tests will skip."
fi

ctest --preset "$preset" "$@"
