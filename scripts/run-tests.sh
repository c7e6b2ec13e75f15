#!/usr/bin/env bash
# Builds the check tree (build-test/) with clang: AddressSanitizer and
# UndefinedBehaviorSanitizer, the lock-discipline analysis as errors, and the
# fuzz targets in the same tree (the libFuzzer programs and their corpus
# replays); then runs the whole test suite, peer tests included, with CTest.
#
# A failed CTest entry runs once more: an entry that fails twice fails the
# run; one that passes on its second run is listed under "Passed only on a
# rerun:". The run ends with the time of each phase, the ten slowest entries
# and one line counting the entries that passed, failed and were skipped.
# The machine's own fixed paths are listed before the suite and after it; a
# run that changed one fails and names it.
#
# Arguments go to CTest: `./scripts/run-tests.sh -L unit` runs the quick loop
# (no servers), `-L peer`, `-L fuzz`, `-L install` the other kinds, `-R NAME`
# one entry.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
# shellcheck source=scripts/phases.sh
. "$here/scripts/phases.sh"

jobs=$(nproc)
# Much of a peer entry's time is spent waiting on its servers and on the
# time-outs it provokes: on a small machine CTest runs at least six entries
# at once. On two cores four at once left a core idle for a third of the
# suite; six keep both busy (with the longest entries first, the suite took
# 600 s instead of 823 s, and no entry failed its first run).
test_jobs=$(( jobs < 6 ? 6 : jobs ))
phase_start "check build"
CC=clang CXX=clang++ cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DJUVO_SANITIZE=ON -DJUVO_FUZZ=ON >/dev/null
cmake --build build-test -j"$jobs"
phase_end

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build-test
phase_start "tests"
out=Testing/ctest-output.txt
mkdir -p Testing
# The machine's own fixed paths (scripts/fixed-paths.txt) before the suite
# and after it: a run that changed any of them fails, naming them.
"$here/scripts/host-paths.sh" snapshot Testing/host-paths-before.txt
# CTest starts the entries that took longest first, from the times of the
# tree's earlier runs. A new tree has none: it starts from the times of a
# two-core run (scripts/test-costs.txt), so that the long entries do not come
# last and leave the other cores idle at the end.
if [ ! -s Testing/Temporary/CTestCostData.txt ]; then
  mkdir -p Testing/Temporary
  { grep -v '^#' "$here/scripts/test-costs.txt"; echo ---; } >Testing/Temporary/CTestCostData.txt
fi
set +e
ctest --output-on-failure -j"$test_jobs" --repeat until-pass:2 "$@" 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
set -e
"$here/scripts/host-paths.sh" snapshot Testing/host-paths-after.txt
host_rc=0
"$here/scripts/host-paths.sh" compare Testing/host-paths-before.txt Testing/host-paths-after.txt || host_rc=$?
phase_end

"$here/scripts/test-report.sh" "$out" Testing/Temporary/LastTest.log
if [ "$host_rc" -ne 0 ]; then
  echo "The run wrote the machine's own fixed paths (listed above): it fails."
  [ "$rc" -ne 0 ] || rc=1
fi
exit "$rc"
