#!/usr/bin/env bash
# Builds the Debian package of Quorvel with CPack from the install tree of a
# release build (build-package/), checks it (desktop-file-validate on the
# desktop entry, lintian on the package; both from scripts/install-deps.sh;
# every packaged program's --help, the units) and prints the package's path
# as its last line. JOBS=N limits the build.
set -euo pipefail
cd "$(dirname "$0")/.."
GEN=()
if command -v ninja >/dev/null; then GEN=(-G Ninja); fi
if [[ ! -f build-package/CMakeCache.txt ]]; then
  cmake -S . -B build-package "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
fi
cmake --build build-package --parallel "${JOBS:-$(nproc)}"
rm -f build-package/package/quorvel_*.deb
(cd build-package && cpack -G DEB >/dev/null)
DEB=$(ls build-package/package/quorvel_*_amd64.deb 2>/dev/null | head -1 || true)
if [[ -z "$DEB" ]]; then
  DEB=$(ls build-package/package/quorvel_*.deb | head -1)
fi

desktop-file-validate packaging/quorvel.desktop
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic packaging/org.quorvel.Quorvel.metainfo.xml >/dev/null ||
    appstreamcli validate --no-net packaging/org.quorvel.Quorvel.metainfo.xml
fi
# The programs as the package holds them: each explains itself.
UNPACKED=$(mktemp -d)
trap 'rm -rf "$UNPACKED"' EXIT
dpkg-deb -x "$DEB" "$UNPACKED"
"$UNPACKED/usr/bin/Quorvel" --version >/dev/null
for program in "$UNPACKED"/usr/bin/*; do
  if ! "$program" --help >/dev/null 2>&1; then
    echo "package: $(basename "$program") --help failed" >&2
    exit 1
  fi
done
for unit in quorvel-ship.service quorvel-backup@.service quorvel-backup@.timer; do
  [[ -f "$UNPACKED/usr/lib/systemd/system/$unit" ]] || { echo "package: $unit missing" >&2; exit 1; }
done
# lintian: errors fail the build; warnings are shown.
if ! lintian --fail-on error --suppress-tags-from-file packaging/lintian-suppressed "$DEB"; then
  echo "package: lintian found errors in $DEB" >&2
  exit 1
fi
echo "$(pwd)/$DEB"
