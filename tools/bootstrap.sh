#!/usr/bin/env bash
# Installs the Debian packages Tenwick needs (only those missing), builds it,
# then either starts the program or runs every test.
#   tools/bootstrap.sh run [program arguments...]
#   tools/bootstrap.sh test
#   tools/bootstrap.sh deps     (only installs what the program needs to build)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}
shift || true
case "$mode" in
  run|test|deps) ;;
  *) echo "usage: $0 run|test|deps" >&2; exit 2 ;;
esac

# What the program needs to build and run.
packages=(
  build-essential cmake pkg-config
  qt6-base-dev libqt6opengl6-dev libxkbcommon-dev qt6-charts-dev libqt6sql6-sqlite libqt6sql6-psql
  qt6-httpserver-dev qt6-websockets-dev qt6-translations-l10n
  libxlsxwriter-dev libkainjow-mustache-dev libsodium-dev libzip-dev libsqlite3-dev libpq-dev libfreexl-dev libicu-dev
  libqrencode-dev fonts-noto-cjk fonts-arphic-uming xdg-utils openssl
)
# What the tests and benchmarks need besides: their libraries, a PostgreSQL
# server of their own, the tools that read PDFs and QR codes back, and a
# browser for the phone reading page, and what builds and checks the Debian
# package.
if [ "$mode" = test ]; then
  packages+=(libgtest-dev libbenchmark-dev postgresql poppler-utils zbar-tools chromium chromium-driver python3-selenium
    lintian file)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

[ "$mode" = deps ] && exit 0

# The test build turns every compiler warning into an error and builds the
# tests and benchmarks too; the run builds the program and its guide alone.
if [ "$mode" = test ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENWICK_WERROR=ON -DTENWICK_TESTS=ON >/dev/null
  cmake --build build -j"$(nproc)"
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENWICK_WERROR=OFF -DTENWICK_TESTS=OFF >/dev/null
  cmake --build build -j"$(nproc)" --target tenwick guide
fi

case "$mode" in
  run)
    exec build/tenwick "$@"
    ;;
  test)
    export QT_QPA_PLATFORM=offscreen
    cd build
    exec ctest --output-on-failure --timeout 300 -j"$(nproc)"
    ;;
esac
