#!/usr/bin/env bash
# Configures and builds Quorvel into build/ (programs land in build/bin/).
# JOBS=N limits the parallel compile jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
GEN=()
if command -v ninja >/dev/null; then GEN=(-G Ninja); fi
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build build --parallel "${JOBS:-$(nproc)}"
