#!/usr/bin/env bash
# Fuzzes every parser of outside input for a while, two harnesses at a time.
#   scripts/fuzz.sh [seconds per harness, default 60] [harness names...]
# Builds build-fuzz with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# coverage of the core), runs each harness from its committed corpus and
# prints per harness: executions, coverage reached, faults. A fault is
# minimised and kept under fuzz/corpus/<harness>/ as a regression input;
# what the run learnt besides stays in build-fuzz/corpus/<harness>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
scripts/install-deps.sh

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVELQUIN_WERROR=ON -DVELQUIN_SANITIZE=ON \
  -DVELQUIN_BUILD_TESTS=OFF -DVELQUIN_BUILD_BENCH=OFF -DVELQUIN_FUZZ=ON -DVELQUIN_FUZZ_COVERAGE=ON >/dev/null
harnesses=("$@")
if [ "${#harnesses[@]}" -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do harnesses+=("$(basename "$f" .cpp | sed 's/^fuzz_//')"); done
fi
cmake --build build-fuzz -j "$(nproc)" --target "${harnesses[@]/#/fuzz_}"

# A smaller quarantine keeps the harnesses' memory at a few hundred MiB.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:quarantine_size_mb=64" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" LC_ALL=C.UTF-8
run_one() {
  local name="$1" work="build-fuzz/corpus/$1" log="build-fuzz/fuzz-$1.log"
  mkdir -p "$work" "build-fuzz/faults/$name"
  set +e
  build-fuzz/fuzz/fuzz_"$name" -max_total_time="$seconds" -max_len=8192 -timeout=120 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/faults/$name/" "$work" "fuzz/corpus/$name" >"$log" 2>&1
  set -e
  local runs cov faults=0
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo "?")
  # libFuzzer also keeps inputs that merely ran slowly; on a busy machine
  # that says more about the machine than the parser, and a real hang ends
  # the run as a timeout anyway.
  rm -f build-fuzz/faults/"$name"/slow-unit-*
  for fault in build-fuzz/faults/"$name"/*; do
    [ -e "$fault" ] || continue
    faults=$((faults + 1))
    local kept="fuzz/corpus/$name/found-$(basename "$fault")"
    build-fuzz/fuzz/fuzz_"$name" -minimize_crash=1 -runs=2000 -exact_artifact_path="$kept" "$fault" >/dev/null 2>&1 \
      || cp "$fault" "$kept"
    [ -s "$kept" ] || cp "$fault" "$kept"
    rm -f "$fault"
    echo "  $name: fault kept in $kept (see $log)"
  done
  printf '%-16s executions %10s  coverage %6s  faults %d\n' "$name" "$runs" "$cov" "$faults"
}

# Two at a time: this is what two cores hold without starving each other.
# A run of one input is called a hang only after two minutes: on a machine
# busy with builds, a parser that takes milliseconds can wait seconds for
# the processor.
pending=("${harnesses[@]}")
while [ "${#pending[@]}" -gt 0 ]; do
  run_one "${pending[0]}" &
  if [ "${#pending[@]}" -gt 1 ]; then run_one "${pending[1]}" & fi
  wait
  pending=("${pending[@]:2}")
done
