#!/bin/sh
# The Windows build's tests under Wine: the cross-built unit tests (ctest in the Windows build,
# through CMAKE_CROSSCOMPILING_EMULATOR) and the Linux build's tests of tessal.exe (label wine:
# transcripts against the Linux build, the threaded count, the console in tmux).
# Usage: sh scripts/wine-tests.sh [LINUX_BUILD [WINDOWS_BUILD [JOBS]]]
# Wine gets a private prefix in a temporary folder, removed at the end, and its server is
# started first: without a running server Wine's helper processes hold the program's pipes
# open, and each run that reads its standard error took seconds instead of milliseconds.
set -eu
linux_build=${1:-build}
windows_build=${2:-build-windows}
jobs=${3:-6}

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tessal-wine-XXXXXX")
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT INT TERM
wineserver -p
wine wineboot -i
# With no display, Wine's desktop process waits ten seconds for a service before the console
# takes any key; the console needs no desktop.
WINEDLLOVERRIDES=explorer.exe=d
TESSAL_WINDOWS_EXE=$(cd "$windows_build" && pwd)/tessal.exe
export WINEDLLOVERRIDES TESSAL_WINDOWS_EXE

(cd "$windows_build" && ctest --output-on-failure -j "$jobs")
(cd "$linux_build" && ctest --output-on-failure -j "$jobs" -L wine)
