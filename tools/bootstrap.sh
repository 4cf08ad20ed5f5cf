#!/usr/bin/env bash
# Installs the Debian packages Tenwick needs (only those missing), builds it,
# then either starts the program or runs every test.
#   tools/bootstrap.sh run [program arguments...]
#   tools/bootstrap.sh test
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libqt6opengl6-dev libxkbcommon-dev qt6-charts-dev libqt6sql6-sqlite libqt6sql6-psql postgresql
  libxlsxwriter-dev libkainjow-mustache-dev libsodium-dev libzip-dev libsqlite3-dev libfreexl-dev libicu-dev
  libgtest-dev libbenchmark-dev fonts-noto-cjk xdg-utils qt6-httpserver-dev qt6-websockets-dev openssl
  chromium chromium-driver python3-selenium
  fonts-arphic-uming poppler-utils qt6-translations-l10n libqrencode-dev zbar-tools
)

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

mode=${1:-run}
shift || true

# The test build turns every compiler warning into an error.
werror=OFF
[ "$mode" = test ] && werror=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENWICK_WERROR=$werror >/dev/null
cmake --build build -j"$(nproc)"

case "$mode" in
  run)
    exec build/tenwick "$@"
    ;;
  test)
    export QT_QPA_PLATFORM=offscreen
    cd build
    exec ctest --output-on-failure --timeout 300 -j"$(nproc)"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
