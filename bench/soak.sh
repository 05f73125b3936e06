#!/bin/sh
# Soak: question cycles over redirected input in one run of the real binary, and its peak
# memory (the child's ru_maxrss, through /usr/bin/time) at 1,000 and at 100,000 cycles, which
# must be the same: nothing may grow with the number of questions asked.
# Usage: sh bench/soak.sh [path/to/tessal]     (default build/tessal)
# Use a plain build: AddressSanitizer's quarantine holds freed memory and grows on purpose.
# Each cycle asks for a D (every seventh first gets a refused line), answers Y, and counts;
# the output is checked for one result line a cycle and the end after the last.
set -eu
binary=${1:-build/tessal}
[ -x "$binary" ] || { echo "no program at $binary (make build first)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# cycles N: the input of N question cycles, then 0 to end.
cycles() {
  awk -v n="$1" 'BEGIN {
    split("21 5460 71 999 12345", d, " ")
    for (i = 0; i < n; i++) {
      if (i % 7 == 0) printf "12abc\r"
      printf "%s\rY\r", d[i % 5 + 1]
    }
    printf "0\r"
  }'
}

# soak N: runs N cycles and prints the peak resident set in KiB.
soak() {
  cycles "$1" >"$work/in"
  /usr/bin/time -f %M -o "$work/rss" "$binary" <"$work/in" >"$work/out" || {
    echo "the program did not end with status 0 after $1 cycles" >&2
    exit 1
  }
  results=$(grep -c '^HD ' "$work/out")
  [ "$results" -eq "$1" ] || { echo "$results result lines for $1 cycles" >&2; exit 1; }
  tail -c 7 "$work/out" | od -c | grep -q 'D   =   ?       0  \\r  \\n' ||
    { echo "the run after $1 cycles did not end at D = 0" >&2; exit 1; }
  cat "$work/rss"
}

small=$(soak 1000)
large=$(soak 100000)
echo "peak memory: $small KiB at 1,000 cycles, $large KiB at 100,000 cycles"
# The same within the noise of the allocator and the loader (a few pages).
if [ "$large" -gt $((small + 256)) ]; then
  echo "memory grows with the number of cycles" >&2
  exit 1
fi
