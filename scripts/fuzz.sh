#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, in build-fuzz) and fuzzes load, transform and save for a while:
#   scripts/fuzz.sh SECONDS [libFuzzer options...]      e.g. scripts/fuzz.sh 1800 -jobs=1
# The SECONDS are shared: two thirds go to any input (fuzz/corpus), one third to HEIF files (fuzz/corpus-heif),
# one after the other. Each starts from its corpus, copied into a scratch folder so that what it finds does
# not pollute the repository; set FENMORA_FUZZ_WORK=DIR to keep that folder (and grow its corpora) across
# runs. A crash leaves its input there as crash-*, and the script fails. FENMORA_WERROR=ON (as the test
# command sets it) makes warnings errors in that build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [libFuzzer options...]}
shift

CC=clang-14 CXX=clang++-14 ./scripts/build.sh build-fuzz -DFENMORA_FUZZ=ON -DFENMORA_TESTS=OFF \
  -DFENMORA_BENCH=OFF -DFENMORA_UI=OFF -DFENMORA_WERROR="${FENMORA_WERROR:-OFF}" >/dev/null

if [ -n "${FENMORA_FUZZ_WORK:-}" ]; then
  work=$(realpath -m "$FENMORA_FUZZ_WORK")
  mkdir -p "$work/corpus" "$work/corpus-heif"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/fenmora-fuzz-XXXXXX")
  mkdir "$work/corpus" "$work/corpus-heif"
fi
cp -n fuzz/corpus/* "$work/corpus/"
cp -n fuzz/corpus-heif/* "$work/corpus-heif/"

# From the scratch folder, so that the logs of -jobs runs (fuzz-N.log) land there too.
fuzzers=$PWD/build-fuzz/fuzz
# The same third-party leak suppressions as the sanitizer stage of the tests.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
status=0
run() {
  local target=$1 corpus=$2 time=$3
  shift 3
  (cd "$work" && "$fuzzers/$target" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -max_len=32768 \
    -print_final_stats=1 -artifact_prefix="$work/" "$@" "$corpus") || status=$?
}
# Never 0: libFuzzer takes a time of 0 as no limit.
heif_seconds=$((seconds >= 3 ? seconds / 3 : 1))
run fenmora_fuzz_load_transform_save corpus $((seconds - heif_seconds > 0 ? seconds - heif_seconds : 1)) "$@"
run fenmora_fuzz_heif_load corpus-heif "$heif_seconds" "$@"

if [ "$status" -ne 0 ] || compgen -G "$work/crash-*" >/dev/null || compgen -G "$work/timeout-*" >/dev/null ||
   compgen -G "$work/oom-*" >/dev/null; then
  echo "fuzz: failure; the inputs and logs are in $work" >&2
  exit 1
fi
[ -n "${FENMORA_FUZZ_WORK:-}" ] || rm -rf "$work"
