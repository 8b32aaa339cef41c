#!/usr/bin/env bash
# Runs the whole test suite several times on a machine whose cores are all
# kept busy, the way a developer's machine may be while CI runs on it. A test
# that fails here and passes on a quiet machine waits for time rather than for
# the event it checks. Run it before a stop; it is not part of CI.
#   scripts/run-tests-loaded.sh [-n runs] [preset...]
# Defaults: 5 runs each of default, asan and tsan. Each run starts one busy
# process per core and also runs ctest with twice the cores' jobs (tsan with
# as many jobs as cores: its programs are several times heavier). The fuzz
# targets are not rerun. Each run's log is build/<preset>/loaded-run-<k>.log,
# with its JACK server's log beside it (.jackd.log); the summary names every
# failure.
set -uo pipefail
cd "$(dirname "$0")/.."

runs=5
if [[ "${1:-}" == "-n" ]]; then
  runs="$2"
  shift 2
fi
presets=("$@")
[[ ${#presets[@]} -eq 0 ]] && presets=(default asan tsan)
cores=$(nproc)

load_pids=()
start_load() {
  for _ in $(seq 1 "$cores"); do
    yes >/dev/null &
    load_pids+=($!)
  done
}
stop_load() {
  [[ ${#load_pids[@]} -gt 0 ]] && kill "${load_pids[@]}" 2>/dev/null && wait "${load_pids[@]}" 2>/dev/null
  load_pids=()
  true
}
trap stop_load EXIT

failed=0
summary=()
for preset in "${presets[@]}"; do
  jobs=$((2 * cores))
  [[ "$preset" == "tsan" ]] && jobs=$cores
  for k in $(seq 1 "$runs"); do
    log="build/$preset/loaded-run-$k.log"
    mkdir -p "build/$preset"
    start_load
    EDITOR_SKIP_FUZZ=1 scripts/run-tests.sh "$preset" -j "$jobs" >"$log" 2>&1
    status=$?
    stop_load
    [[ -f "build/$preset/jackd.log" ]] && mv "build/$preset/jackd.log" "build/$preset/loaded-run-$k.jackd.log"
    if [[ $status -eq 0 ]]; then
      line="$preset run $k: passed ($(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1))"
    else
      failed=1
      names=$(grep -E '^\s+[0-9]+ - ' "$log" | sed -E 's/^\s+[0-9]+ - //' | tr '\n' ' ')
      line="$preset run $k: FAILED ${names:-(before the tests: see $log)}"
    fi
    echo "$line"
    summary+=("$line")
  done
done
echo
printf '%s\n' "${summary[@]}"
exit $failed
