#!/usr/bin/env bash
# Builds a Debug configuration with AddressSanitizer and UndefinedBehaviorSanitizer
# (in build-test/) and runs the whole test suite, peer tests included. Before
# that, the library and the fuzz targets are built with clang (in build-fuzz/),
# whose thread-safety analysis fails the build on a breach of the lock
# discipline.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

jobs=$(nproc)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJUVO_FUZZ=ON -DJUVO_BUILD_M32=OFF
cmake --build build-fuzz -j"$jobs" --target fuzz_targets

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DJUVO_SANITIZE=ON
cmake --build build-test -j"$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build-test
ctest --output-on-failure -j"$jobs" "$@"
