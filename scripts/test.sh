#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once as built for use, once more under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, then a minute of fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

./scripts/build.sh build
(cd build && ctest --output-on-failure --timeout 600 -j2)

# The whole suite again with the sanitizers (clang, in build-asan). Any report fails its test, leaks
# included. The end-to-end test under Xvfb is left out here: it drives the same code as the widget tests.
start=$SECONDS
CC=clang-14 CXX=clang++-14 ./scripts/build.sh build-asan -DFENMORA_SANITIZE=ON -DFENMORA_BENCH=OFF
(
  cd build-asan
  export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/../scripts/lsan.supp:print_suppressions=0
  ctest --output-on-failure --timeout 600 -j2 -LE e2e
)
echo "sanitizer stage: $((SECONDS - start)) s"

start=$SECONDS
./scripts/fuzz.sh 60
echo "fuzzing stage: $((SECONDS - start)) s"
