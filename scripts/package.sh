#!/usr/bin/env bash
# Builds the Debian package of Quorvel with CPack from the install tree of a
# release build (build-package/), checks it (desktop-file-validate on the
# desktop entry, lintian on the package; both from scripts/install-deps.sh)
# and prints the package's path as its last line. JOBS=N limits the build.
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
# lintian: errors fail the build; warnings are shown.
if ! lintian --fail-on error --suppress-tags-from-file packaging/lintian-suppressed "$DEB"; then
  echo "package: lintian found errors in $DEB" >&2
  exit 1
fi
echo "$(pwd)/$DEB"
