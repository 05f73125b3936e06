#!/bin/sh
# Installs the Debian packages the tests need, when one is missing and we are root.
set -e
packages="cmake g++ make pkg-config libgtest-dev libbenchmark-dev libvterm-dev clang libclang-rt-14-dev tmux locales"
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
