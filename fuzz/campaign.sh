#!/bin/sh
# A long fuzzing campaign: builds the targets with clang into build-fuzz and runs every
# target at once, each for FUZZ_RUNS executions in all (default 10 million), starting from its
# seed corpus. Inputs it finds go to build-fuzz/campaign/<target>, crashes to
# build-fuzz/artifacts/<target>/, the logs to build-fuzz/logs/<target>/.
# Usage: sh fuzz/campaign.sh [target ...]     (default: every target)
#   FUZZ_RUNS=N    executions per target, shared out among its workers
#   FUZZ_JOBS=N    worker processes per target (default 1), which share the found inputs
#   FUZZ_SEED=N    libFuzzer's seed (default: a fixed 1, so a campaign can be repeated)
# A crash found here is fixed, and its input goes into fuzz/corpus/<target>/ as a regression
# case that every `make test` replays.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=${FUZZ_BUILD:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
runs=${FUZZ_RUNS:-10000000}
jobs=${FUZZ_JOBS:-1}
seed=${FUZZ_SEED:-1}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

# The longest input worth generating for each target.
max_len() {
  case "$1" in
    conversion_fuzz) echo 255 ;;      # the line editor's limit
    number_text_fuzz) echo 8 ;;       # one double
    line_editor_fuzz) echo 1024 ;;
    key_decoder_fuzz) echo 1024 ;;
    codeset_key_fuzz) echo 1024 ;;
    *) echo 4096 ;;
  esac
}

targets=${*:-$(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')}
pids=""
for t in $targets; do
  logs="$build/logs/$t"
  rm -rf "$logs"
  mkdir -p "$build/campaign/$t" "$build/artifacts/$t" "$logs"
  options="-seed=$seed -max_len=$(max_len "$t") -timeout=20 -print_final_stats=1
           -artifact_prefix=$build/artifacts/$t/ $build/campaign/$t $root/fuzz/corpus/$t"
  if [ "$jobs" -gt 1 ]; then
    # Each worker writes logs/<target>/fuzz-<n>.log and runs its share.
    (cd "$logs" && exec "$build/$t" -jobs="$jobs" -workers="$jobs" -runs=$((runs / jobs)) $options \
      >"$logs/main.log" 2>&1) &
  else
    "$build/$t" -runs="$runs" $options >"$logs/fuzz-0.log" 2>&1 &
  fi
  pids="$pids $!"
done

status=0
for p in $pids; do wait "$p" || status=1; done
for t in $targets; do
  executed=$(cat "$build/logs/$t"/fuzz-*.log |
    sed -n 's/^stat::number_of_executed_units: *//p' | awk '{ n += $1 } END { print n + 0 }')
  findings=$(ls "$build/artifacts/$t" | wc -l)
  echo "$t: $executed executions, $findings findings"
  [ "$findings" -eq 0 ] || status=1
done
exit $status
