#!/bin/sh
# A long fuzzing campaign: builds the targets with clang into build-fuzz and runs every
# target at once, each for FUZZ_RUNS executions (default 10 million), starting from its seed
# corpus. Inputs it finds go to build-fuzz/campaign/<target>, crashes to
# build-fuzz/artifacts/<target>/, the log to build-fuzz/logs/<target>.log.
# Usage: sh fuzz/campaign.sh [target ...]     (default: every target)
#   FUZZ_RUNS=N    executions per target
#   FUZZ_SEED=N    libFuzzer's seed (default: a fixed 1, so a campaign can be repeated)
#   FUZZ_FORK=N    N worker processes for each target (libFuzzer's fork mode), for many cores
# A crash found here is fixed, and its input goes into fuzz/corpus/<target>/ as a regression
# case that every `make test` replays.
set -eu
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD:-build-fuzz}
runs=${FUZZ_RUNS:-10000000}
seed=${FUZZ_SEED:-1}
fork=${FUZZ_FORK:+-fork=$FUZZ_FORK}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

# The longest input worth generating for each target.
max_len() {
  case "$1" in
    conversion_fuzz) echo 255 ;;      # the line editor's limit
    number_text_fuzz) echo 8 ;;       # one double
    line_editor_fuzz) echo 1024 ;;
    key_decoder_fuzz) echo 1024 ;;
    *) echo 4096 ;;
  esac
}

targets=${*:-$(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')}
mkdir -p "$build/logs"
pids=""
for t in $targets; do
  mkdir -p "$build/campaign/$t" "$build/artifacts/$t"
  "$build/$t" $fork -seed="$seed" -runs="$runs" -max_len="$(max_len "$t")" -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
    "$build/campaign/$t" "fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1 &
  pids="$pids $!"
done

status=0
for p in $pids; do wait "$p" || status=1; done
for t in $targets; do
  # One process reports its final stats; fork mode only its running total.
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log")
  [ -n "$executed" ] || executed=$(sed -n 's/^#\([0-9]*\): .*/\1/p' "$build/logs/$t.log" | tail -1)
  crashes=$(ls "$build/artifacts/$t" | wc -l)
  echo "$t: ${executed:-?} executions, $crashes findings"
done
exit $status
