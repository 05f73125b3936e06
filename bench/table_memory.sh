#!/bin/sh
# The peak memory and the time of whole table runs of the program: [1, 10^9] (the sieve's
# largest windows) and a window of 2 x 10^4 at 10^13 (the single-D engine), with the lines
# counted. Usage: bench/table_memory.sh [TESSAL] [--short]  (--short: [9 x 10^8, 10^9]
# instead of [1, 10^9]: the same windows, a tenth of the time). TESSAL_THREADS applies.
set -eu
tessal=${1:-build/tessal}
first=1
[ "${2:-}" = "--short" ] && first=900000001
run() {
  /usr/bin/time -f '%e s, peak %M KB' -o /tmp/tessal-table-time.$$ "$tessal" --table "$1" "$2" | wc -l > /tmp/tessal-table-lines.$$
  echo "--table $1 $2: $(cat /tmp/tessal-table-lines.$$) lines, $(cat /tmp/tessal-table-time.$$)"
  rm -f /tmp/tessal-table-time.$$ /tmp/tessal-table-lines.$$
}
uptime
run "$first" 1000000000
run 10000000000000 10000000020000
