#!/bin/sh
# A range cut into segments that GNU parallel runs side by side (as it would on many
# machines), the outputs joined in order, against one run of the whole range: the same bytes.
# Usage: parallel_segments.sh TESSAL
set -eu
tessal=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first=99000001
last=100000000
size=77777  # segments that start and end anywhere, fundamental or not
a=$first
while [ "$a" -le "$last" ]; do
  b=$((a + size - 1))
  [ "$b" -gt "$last" ] && b=$last
  echo "$a $b"
  a=$((b + 1))
done > "$work/segments"
TESSAL_THREADS=1 parallel --will-cite -k -j 4 --colsep ' ' "$tessal" --table {1} {2} < "$work/segments" > "$work/joined"
TESSAL_THREADS=4 "$tessal" --table "$first" "$last" > "$work/whole"
if ! cmp "$work/joined" "$work/whole"; then
  echo "the joined segments differ from the whole range" >&2
  exit 1
fi
lines=$(wc -l < "$work/whole")
segments=$(wc -l < "$work/segments")
[ "$lines" -gt 290000 ] || { echo "only $lines lines" >&2; exit 1; }
echo "$segments segments, $lines lines, the same"
