#!/usr/bin/env bash
# Builds the libFuzzer target (clang, in build-fuzz) and fuzzes load, transform and save for a while:
#   scripts/fuzz.sh SECONDS [libFuzzer options...]      e.g. scripts/fuzz.sh 1800 -jobs=1
# It starts from fuzz/corpus, copied into a scratch folder so that what it finds does not pollute the
# repository; set FENMORA_FUZZ_WORK=DIR to keep that folder (and grow its corpus) across runs. A crash
# leaves its input there as crash-*, and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [libFuzzer options...]}
shift

CC=clang-14 CXX=clang++-14 ./scripts/build.sh build-fuzz -DFENMORA_FUZZ=ON -DFENMORA_TESTS=OFF \
  -DFENMORA_BENCH=OFF -DFENMORA_UI=OFF >/dev/null

if [ -n "${FENMORA_FUZZ_WORK:-}" ]; then
  work=$(realpath -m "$FENMORA_FUZZ_WORK")
  mkdir -p "$work/corpus"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/fenmora-fuzz-XXXXXX")
  mkdir "$work/corpus"
fi
cp -n fuzz/corpus/* "$work/corpus/"

# From the scratch folder, so that the logs of -jobs runs (fuzz-N.log) land there too.
fuzzer=$PWD/build-fuzz/fuzz/fenmora_fuzz_load_transform_save
status=0
(cd "$work" && "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=32768 \
  -print_final_stats=1 -artifact_prefix="$work/" "$@" corpus) || status=$?

if [ "$status" -ne 0 ] || compgen -G "$work/crash-*" >/dev/null || compgen -G "$work/timeout-*" >/dev/null ||
   compgen -G "$work/oom-*" >/dev/null; then
  echo "fuzz: failure; the inputs and logs are in $work" >&2
  exit 1
fi
[ -n "${FENMORA_FUZZ_WORK:-}" ] || rm -rf "$work"
