#!/usr/bin/env bash
# Builds the Debian package of the program, tenwick_<version>_<arch>.deb.
#   tools/package.sh [--build-dir DIR] [--out DIR]
# The build folder (default: build) is configured for the program alone when
# it is new, and the program and its guide are built in it; the package goes
# to --out (default: the top of the source tree). Prints the package's path.
# Install it with: apt install ./tenwick_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

build=build
out=$source_dir
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done

# What the program needs to build, then what CPack needs besides: it finds
# the libraries' packages with dpkg-shlibdeps (dpkg-dev), which needs file(1)
# to find the programs.
bash tools/bootstrap.sh deps
missing=()
for p in dpkg-dev file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENWICK_WERROR=OFF -DTENWICK_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target tenwick guide >/dev/null

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tenwick-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB --config CPackConfig.cmake -B "$work" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/*.deb)
mv "$deb" "$out/"
echo "$out/$(basename "$deb")"
