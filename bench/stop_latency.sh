#!/bin/bash
# How soon the batch ends after SIGTERM: COUNT hard links of PHOTO in one call, the signal one second in; the
# median of three runs of the time from the signal to the program's end, in ms, and what the last run said of
# its pictures. Prints one table row.
#
#   bench/stop_latency.sh FENMORA LABEL PHOTO [COUNT]
set -euo pipefail
fenmora=$1 label=$2 photo=$3 count=${4:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
extension=${photo##*.}
links=()
for i in $(seq 1 "$count"); do
  ln "$photo" "$work/photo$i.$extension" 2>/dev/null || cp "$photo" "$work/photo$i.$extension"
  links+=("$work/photo$i.$extension")
done
times=()
for run in 1 2 3; do
  rm -rf "$work/out" && mkdir "$work/out"
  "$fenmora" --phone Siemens --output "$work/out" --json "${links[@]}" >"$work/json" 2>/dev/null &
  pid=$!
  sleep 1
  start=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid" || true
  times+=($((($(date +%s%N) - start) / 1000000)))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
echo "| $label | $median | $(grep -c '"saved"' "$work/json" || true) | $(grep -c '"not started"' "$work/json" || true) |"
