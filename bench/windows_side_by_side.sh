#!/bin/sh
# The count at 2^53 - 1 of the Windows build under Wine beside the Linux build's, on the same
# machine: count_side of each build, alternated, several rounds; read the fastest lines.
# Usage: sh bench/windows_side_by_side.sh [ROUNDS]   (after the two bench builds below)
#   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSAL_BENCH=ON
#   cmake --build build-bench -j --target count_side
#   cmake -S . -B build-windows-bench -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DCMAKE_BUILD_TYPE=Release -DTESSAL_BENCH=ON -DTESSAL_TESTS=OFF
#   cmake --build build-windows-bench -j --target count_side
set -eu
rounds=${1:-5}
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tessal-wine-XXXXXX")
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT INT TERM
wineserver -p
wine wineboot -i
uptime
for round in $(seq 1 "$rounds"); do
  echo "round $round"
  printf '  Linux:   '; build-bench/bench/count_side
  printf '  Windows: '; wine build-windows-bench/bench/count_side.exe
done
