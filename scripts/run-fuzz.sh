#!/usr/bin/env bash
# A longer fuzz run than the test command's fixed one, before a change lands:
# each target in turn, with random seeds, for a time of its own, on all cores.
#   scripts/run-fuzz.sh [-t seconds] [-j jobs] [--update-corpus] [target...]
# Targets: decoder bankfile database structure (all of them unless named).
#   -t  seconds per target (default 1800)
#   -j  fuzzing processes per target (default: every core)
#   --update-corpus  afterwards, merge the inputs that add coverage into the
#       committed seed corpus (tests/fuzz/corpus/<target>/); without it the
#       committed corpus is never touched
# Each target fuzzes a copy of its seed corpus in
# build/fuzz/long/<target>-<time>/corpus (libFuzzer's fork mode: the jobs
# share the corpus, and a crash, a leak, a time-out or running out of memory
# is kept and the run goes on); its log is fuzz.log there, and each finding
# is a file in findings/ there, which replays with
#   build/fuzz/bin/fuzz_<target> <file>
# At the end a line per target gives its runs, its time and its findings.
# The exit status is 1 when any target found anything.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=1800
jobs=$(nproc)
update=""
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    -t) seconds="$2"; shift 2 ;;
    -j) jobs="$2"; shift 2 ;;
    --update-corpus) update=1; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[[ ${#targets[@]} -eq 0 ]] && targets=(decoder bankfile database structure)
for target in "${targets[@]}"; do
  [[ -d tests/fuzz/corpus/$target ]] || { echo "no fuzz target $target" >&2; exit 2; }
done

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

summary=()
found=0
for target in "${targets[@]}"; do
  run="build/fuzz/long/$target-$(date +%Y%m%d-%H%M%S)-$$"
  mkdir -p "$run/corpus" "$run/findings"
  cp tests/fuzz/corpus/"$target"/* "$run/corpus/"
  echo "fuzz_$target: $jobs jobs for $seconds s, in $run"
  # Seed 0 lets libFuzzer choose a random seed, for the run and each job.
  build/fuzz/bin/fuzz_"$target" -fork="$jobs" -max_total_time="$seconds" -seed=0 \
    -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -artifact_prefix="$run/findings/" "$run/corpus" >"$run/fuzz.log" 2>&1 || true
  # Fork mode reports "#<runs>: cov: ... oom/timeout/crash: <o>/<t>/<c>
  # time: <s>s job: ..." as it goes. One fault found again and again leaves
  # a file for each input that showed it.
  last=$(grep -E '^#[0-9]+: cov:' "$run/fuzz.log" | tail -n 1 || true)
  runs=$(sed -nE 's/^#([0-9]+):.*/\1/p' <<<"$last")
  took=$(sed -nE 's/.* time: ([0-9]+)s.*/\1/p' <<<"$last")
  kinds=$(sed -nE 's|.* oom/timeout/crash: ([0-9/]+) .*|\1|p' <<<"$last")
  findings=$(find "$run/findings" -type f | LC_ALL=C sort)
  count=$(grep -c . <<<"$findings" || true)
  [[ "$count" -gt 0 ]] && found=1
  summary+=("fuzz_$target: ${runs:-0} runs in ${took:-0} s, $count finding(s) (out of memory/time-out/crash: ${kinds:-0/0/0})")
  shown=0
  while read -r finding; do
    [[ -z "$finding" ]] && continue
    if [[ $shown -lt 10 ]]; then
      summary+=("  $finding")
    fi
    shown=$((shown + 1))
  done <<<"$findings"
  [[ $shown -gt 10 ]] && summary+=("  and $((shown - 10)) more in $run/findings")
  if [[ -n "$update" ]]; then
    # Only inputs that add coverage to the committed corpus go into it.
    build/fuzz/bin/fuzz_"$target" -merge=1 tests/fuzz/corpus/"$target" "$run/corpus" >"$run/merge.log" 2>&1
    summary+=("  corpus: $(grep -Eo 'MERGE-OUTER: [0-9]+ new files' "$run/merge.log" || echo 'merge failed, see merge.log')")
  fi
done

printf '%s\n' "${summary[@]}"
exit "$found"
