#!/bin/sh
# Installs the Debian packages the tests need, when one is missing and we are root. The
# Windows build: mingw-w64 in its posix threads variant, GoogleTest's sources (googletest) to
# build its tests with, and Wine to run them (wine named beside wine64, which
# --no-install-recommends would leave out).
set -e
packages="cmake g++ make pkg-config libgtest-dev libbenchmark-dev libvterm-dev clang libclang-rt-14-dev tmux locales g++-mingw-w64-x86-64-posix wine wine64 googletest parallel"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages:$missing (install them, or run as root)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends $missing
