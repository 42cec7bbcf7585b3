#!/usr/bin/env bash
# The batch given 100,000 small photos, as a list (--files-from) and as the same names as arguments: the
# start-up (the time until the first photo's JSON line), the peak resident memory, and the whole run's time.
# scripts/bench.sh runs it; alone:
#
#   scripts/bench_many_names.sh FENMORA [COUNT]
#
# The photos are hard links to one 32 x 24 photo, named p/000001.jpg...; they and their pictures are made in
# a tmpfs (/dev/shm) when there is one, so that syncing 100,000 files measures the program, not the disk.
set -euo pipefail
fenmora=$(realpath "$1")
count=${2:-100000}
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/fenmora-names-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir p out
awk 'BEGIN { printf "P6\n32 24\n255\n"; for (i = 0; i < 32 * 24; i++) printf "%c%c%c", i % 256, i * 3 % 256, i * 7 % 256 }' |
  cjpeg -quality 90 >photo.jpg
for i in $(seq -f %06g 1 "$count"); do echo "p/$i.jpg"; done >list
python3 -c 'import os, sys
for name in open("list").read().split("\n")[:-1]: os.link("photo.jpg", name)'
mapfile -t names <list
# 100,000 names of 13 bytes and their pointers pass the default 2 MB argument limit (a quarter of an 8 MB
# stack): the argument form gets a larger stack.
ulimit -s 65536

# run FORM: one run; prints "startup_ms peak_MB whole_ms".
run() {
  rm -rf out && mkdir out
  local start first
  start=$(date +%s%N)
  if [ "$1" = list ]; then
    /usr/bin/time -f %M -o rss "$fenmora" -p Siemens -o out --json --files-from list
  else
    /usr/bin/time -f %M -o rss "$fenmora" -p Siemens -o out --json -- "${names[@]}"
  fi | {
    read -r _
    first=$(date +%s%N)
    cat >/dev/null
    echo "$first"
  } >first
  local end
  end=$(date +%s%N)
  awk -v s="$start" -v f="$(cat first)" -v e="$end" -v r="$(tail -n1 rss)" \
    'BEGIN { printf "%.1f %.1f %.0f\n", (f - s) / 1e6, r / 1024, (e - s) / 1e6 }'
}

runs=${RUNS:-3}
echo "| $count small photos | start-up (first result), ms | peak RSS, MB | whole run, ms |"
echo "|---|---|---|---|"
for form in arguments list; do
  results=()
  for _ in $(seq 1 "$runs"); do results+=("$(run $form)"); done
  # The median run by its whole time.
  median=$(printf '%s\n' "${results[@]}" | sort -k3 -n | sed -n "$(((runs + 1) / 2))p")
  read -r startup rss whole <<<"$median"
  label=$([ $form = list ] && echo "--files-from list" || echo "the same names as arguments")
  echo "| $label | $startup | $rss | $whole |"
done
