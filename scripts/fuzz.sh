#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (in build-fuzz/), with
# AddressSanitizer and UndefinedBehaviorSanitizer as the check tree has them
# (undefined behaviour halts the run), and runs each for a given time,
# printing the executions per target and any crash or sanitizer report with
# its input. Each program runs on a private host: nothing it writes reaches
# the machine's /etc, /var or /usr.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# Without target names every fuzz/*_fuzz.cpp runs. Each run starts from a
# copy of its seed corpus (fuzz/corpus/<name>/), so the seeds stay as they are.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

seconds=${1:-60}
shift || true
jobs=${JOBS:-4}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJUVO_FUZZ=ON \
  -DJUVO_SANITIZE=ON -DJUVO_BUILD_M32=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_targets >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
work=$(mktemp -d /tmp/juvofuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
printf '%-26s %12s %10s  %s\n' target executions exec/s result
for t in "${targets[@]}"; do
  corpus="$work/$t"
  mkdir -p "$corpus" "$work/$t.crash"
  cp -r "fuzz/corpus/$t/." "$corpus/" 2>/dev/null || true
  log="$work/$t.log"
  rc=0
  "build-fuzz/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/$t.crash/" "$corpus" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  result=ok
  if [ "$rc" -eq 77 ]; then
    # No private host to be had: the program refused to run.
    result="refused: $(tail -1 "$log")"
    failed=1
  elif [ "$rc" -ne 0 ]; then
    result="crash (exit $rc)"
    failed=1
  fi
  printf '%-26s %12s %10s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "$result"
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 77 ]; then
    grep -E 'ERROR|SUMMARY|==[0-9]+==' "$log" | head -20 | sed 's/^/    /'
    for input in "$work/$t.crash"/*; do
      [ -e "$input" ] || continue
      kept="$here/build-fuzz/$(basename "$input")-$t"
      cp "$input" "$kept"
      echo "    input ($kept):"
      od -A x -t x1z -v "$input" | head -16 | sed 's/^/      /'
    done
  fi
done
exit "$failed"
