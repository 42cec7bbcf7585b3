#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once as built for use, once more under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, then a minute of fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

# Every C and C++ file as .clang-format lays it out (a few seconds).
./scripts/check_format.sh

# Every build here makes warnings errors. The suite runs on the Release build, the one a packager or a
# newcomer makes (-O3, where GCC warns about more than at -O2).
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DFENMORA_WERROR=ON -DFENMORA_TESTS=ON -DFENMORA_UI=ON
(cd build && ctest --output-on-failure --timeout 600 -j2) | tee build/ctest-summary.log

# The whole suite again with the sanitizers (clang, in build-asan). Any report fails its test, leaks
# included. The end-to-end test under Xvfb is left out here: it drives the same code as the widget tests.
start=$SECONDS
CC=clang-14 CXX=clang++-14 ./scripts/build.sh build-asan -DFENMORA_SANITIZE=ON -DFENMORA_BENCH=OFF -DFENMORA_WERROR=ON
(
  cd build-asan
  export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/../scripts/lsan.supp:print_suppressions=0
  ctest --output-on-failure --timeout 600 -j2 -LE e2e
) | tee build-asan/ctest-summary.log
echo "sanitizer stage: $((SECONDS - start)) s"

start=$SECONDS
# libFuzzer reports every input it keeps; that goes to a log, and its last lines are shown (all of it on failure).
fuzz_log=build/fuzz.log
FENMORA_WERROR=ON ./scripts/fuzz.sh 60 >"$fuzz_log" 2>&1 || { cat "$fuzz_log"; exit 1; }
echo "fuzzing stage: $((SECONDS - start)) s"

echo
echo "== summary =="
echo "as built:         $(grep -h 'tests passed' build/ctest-summary.log); $(scripts/skipped_tests.sh build)"
echo "under sanitizers: $(grep -h 'tests passed' build-asan/ctest-summary.log); $(scripts/skipped_tests.sh build-asan)"
echo "fuzzing:          $(grep -h -E '^Done [0-9]+ runs' "$fuzz_log"), no crash (full log: $fuzz_log)"
