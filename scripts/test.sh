#!/usr/bin/env bash
# Installs what is missing, builds Velquin and runs every test headless:
# once in a plain build, once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

echo "== build"
scripts/build.sh build
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== build (sanitizers)"
# Unoptimised: instrumented code takes a third less to compile than at -O1,
# the tests mostly wait on tidy anyway, and every frame of a reported stack
# is a real call.
scripts/build.sh build-sanitize -DVELQUIN_SANITIZE=ON -DVELQUIN_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g -DNDEBUG"
echo "== tests (sanitizers)"
# Leak reports are left off: the toolkit's font and platform caches live until
# exit by design and would drown real findings.
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== fuzzing harnesses over their corpus (clang)"
# Every input that ever found a fault runs again, so none comes back.
# The folder is the one scripts/fuzz.sh fuzzes in.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVELQUIN_WERROR=ON -DVELQUIN_SANITIZE=ON \
  -DVELQUIN_BUILD_TESTS=OFF -DVELQUIN_BUILD_BENCH=OFF -DVELQUIN_FUZZ=ON -DVELQUIN_FUZZ_COVERAGE=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target velquin_fuzz
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build-fuzz --output-on-failure -j "$jobs"
