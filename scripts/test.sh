#!/usr/bin/env bash
# The whole test set-up, as CI runs it (.ci/run):
#  1. install what is missing, check the format, build into build/ and run
#     every test through CTest;
#  2. build the core without widgets (build-core/) and run its tests;
#  3. build the core and its tests with the address and undefined-behaviour
#     sanitizers (build-asan/) and run them: any report fails the run;
#  4. with clang present, build the fuzz targets (build-fuzz/) and run each
#     for FUZZ_SECONDS (default 5) on its corpus: a crash fails the run.
# Every build compiles the project's own code with -Werror.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
bash scripts/build.sh

GEN=()
if command -v ninja >/dev/null; then GEN=(-G Ninja); fi
JOBS=${JOBS:-$(nproc)}
TESTS_PARALLEL=${TESTS_PARALLEL:-$(( $(nproc) > 2 ? $(nproc) : 2 ))}
step() { echo "== test.sh: $* ($(date -u +%H:%M:%S))"; }

step "tests of build/"
(cd build && ctest --output-on-failure --parallel "$TESTS_PARALLEL" --timeout 600)

step "widget-free build and its tests (build-core/)"
if [[ ! -f build-core/CMakeCache.txt ]]; then
  cmake -S . -B build-core "${GEN[@]}" -DQUORVEL_WITH_UI=OFF -DQUORVEL_BUILD_BENCH=OFF
fi
cmake --build build-core --parallel "$JOBS"
(cd build-core && ctest --output-on-failure --parallel "$TESTS_PARALLEL" --timeout 600)

step "address and undefined-behaviour sanitizers (build-asan/)"
if [[ ! -f build-asan/CMakeCache.txt ]]; then
  cmake -S . -B build-asan "${GEN[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DQUORVEL_WITH_UI=OFF -DQUORVEL_BUILD_BENCH=OFF -DQUORVEL_SANITIZE=address,undefined
fi
cmake --build build-asan --parallel "$JOBS"
# The first report ends the test program with a failure (the code is also
# built with -fno-sanitize-recover), leaks included; the programs the tests
# start inherit it. A Debug build: Qt's own assertions (an index past the end
# of a QByteArray) are on as well.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
(cd build-asan && ctest --output-on-failure --parallel "$TESTS_PARALLEL" --timeout 1800)
unset ASAN_OPTIONS UBSAN_OPTIONS

step "fuzz targets (build-fuzz/)"
if command -v clang++ >/dev/null; then
  if [[ ! -f build-fuzz/CMakeCache.txt ]]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUORVEL_WITH_UI=OFF -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF -DQUORVEL_BUILD_FUZZ=ON
  fi
  targets=()
  for c in tests/fuzz/corpus/*/; do targets+=("fuzz_$(basename "$c")"); done
  cmake --build build-fuzz --parallel "$JOBS" --target "${targets[@]}"
  for t in "${targets[@]}"; do
    found=$(mktemp -d)
    echo "fuzz: $t for ${FUZZ_SECONDS:-5} s"
    # New inputs go into a scratch folder; the corpus in the tree is read only.
    if ! "build-fuzz/bin/$t" -max_total_time="${FUZZ_SECONDS:-5}" -print_final_stats=1 \
      -artifact_prefix="build-fuzz/$t-" "$found" "tests/fuzz/corpus/${t#fuzz_}" 2>"build-fuzz/$t.log"; then
      tail -n 60 "build-fuzz/$t.log"
      echo "fuzz: $t failed; the input is build-fuzz/$t-crash-* (run the target on it to see)" >&2
      rm -rf "$found"
      exit 1
    fi
    grep -E "^stat::number_of_executed_units" "build-fuzz/$t.log" || true
    rm -rf "$found"
  done
else
  echo "fuzz: skipped, clang++ is not installed (apt-get install clang)"
fi
step "done"
