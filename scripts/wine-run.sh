#!/bin/sh
# How ctest runs the cross-built tests under Wine (CMAKE_CROSSCOMPILING_EMULATOR in
# cmake/mingw-w64.cmake): wine PROGRAM ARGS..., its output and status passed on.
# Now and then, under a parallel ctest, Wine ends a program before it has started: a non-zero
# status within milliseconds and nothing written on either stream (a test program always writes
# its header first). Such a run is started again, at most twice more, with a line on standard
# error that says so; a run that ended well or wrote anything stands as it ended.
out=$(mktemp) || exit 1
err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
again=0
while :; do
  wine "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$again" -eq 2 ]; then
    break
  fi
  again=$((again + 1))
  echo "wine-run.sh: wine ended with status $status before $1 wrote anything; starting it again" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
