#!/usr/bin/env bash
# Installs the Debian 12 packages Quorvel needs to build, test and run its demo.
# Only what is missing is installed; run as root (or with sudo available).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format git
  qt6-base-dev libqt6opengl6-dev qt6-serialport-dev libqt6sql6-sqlite qt6-svg-dev qt6-charts-dev
  libgtest-dev
  # The fuzz targets (tests/fuzz): clang with libFuzzer and its sanitizers.
  clang libclang-rt-14-dev
  socat sqlite3 procps
  xvfb xauth fonts-wqy-microhei
  qt6-translations-l10n
  # The central ticket store: Qt's PostgreSQL driver for quorvel-ship, and
  # the server whose initdb/postgres the tests run as throw-away clusters.
  libqt6sql6-psql postgresql
  # pdftoppm: turns the ticket reports' PDF pages into pictures to look at
  poppler-utils
  # scripts/package.sh checks the desktop entry and the package with these
  desktop-file-utils lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
