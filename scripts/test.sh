#!/usr/bin/env bash
# The whole test set-up: install what is missing, build into build/, run every
# test through CTest. Also builds the core without widgets (build-core/) to keep
# the split between core and UI honest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
bash scripts/build.sh

GEN=()
if command -v ninja >/dev/null; then GEN=(-G Ninja); fi
if [[ ! -f build-core/CMakeCache.txt ]]; then
  cmake -S . -B build-core "${GEN[@]}" -DQUORVEL_WITH_UI=OFF -DQUORVEL_BUILD_BENCH=OFF
fi
cmake --build build-core --parallel "$(nproc)"

cd build
ctest --output-on-failure --parallel "$(( $(nproc) > 2 ? $(nproc) : 2 ))" --timeout 600
