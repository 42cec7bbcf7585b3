#!/usr/bin/env bash
# Runs every benchmark and prints the tables: first the in-process figures (Google Benchmark: load, transform,
# save and scroll against a plain libjpeg-turbo decode of the same bytes), then the whole job as one process
# (load, fit to "Sony Ericsson z1010", save) against ImageMagick, GraphicsMagick and vipsthumbnail.
#
#   scripts/bench.sh [Google Benchmark flags...]     e.g. --benchmark_repetitions=3 for a quicker run
#   BENCH_DIR (default build-bench): the Release build folder; the made photos are cached in it.
#   RUNS (default 10): hyperfine runs of each program on each photo.
#
# The programs compared against are installed here, when missing, and not by scripts/setup.sh, so that the
# test command never waits for them.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

extra=(hyperfine imagemagick graphicsmagick libvips-tools time)
missing=()
for p in "${extra[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

dir=${BENCH_DIR:-build-bench}
runs=${RUNS:-10}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFENMORA_BENCH=ON >/dev/null
cmake --build "$dir" --target fenmora_bench fenmora_job
bench="$dir/bench/fenmora_bench"
job="$dir/bench/fenmora_job"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), kernel $(uname -r)"
echo "transparent huge pages: $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo 'not available')"
echo "load before: $(uptime | sed 's/.*load average/load average/')"
"$bench" "$@"

# --- The whole job as one process, against other programs on the same files. ---
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert=/usr/bin/convert  # not a stand-in earlier on PATH
box=176x220               # the screen of the Sony Ericsson z1010

# Peak resident memory of one run, in MB.
peak_mb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1 | awk '{ printf "%.0f", $1 / 1024 }'; }
# Median wall time in ms of one command from hyperfine's CSV export.
median_ms() { awk -F, -v name="$2" '$1 == name { printf "%.1f", $4 * 1000 }' "$1"; }

rows=()
while read -r label path width height; do
  echo "timing the whole job on $label ($width x $height)"
  commands=(
    -n fenmora "$job $path $work/fenmora.jpg"
    -n vipsthumbnail "vipsthumbnail $path -s $box -o $work/vips.jpg[Q=90]"
    -n imagemagick "$convert $path -sample $box -quality 90 $work/imagemagick.jpg"
    -n graphicsmagick "gm convert $path -sample $box -quality 90 $work/graphicsmagick.jpg"
  )
  hyperfine -N --style basic --warmup 2 --runs "$runs" --export-csv "$work/$label.csv" "${commands[@]}" >/dev/null
  f=$(median_ms "$work/$label.csv" fenmora)
  v=$(median_ms "$work/$label.csv" vipsthumbnail)
  m=$(median_ms "$work/$label.csv" imagemagick)
  g=$(median_ms "$work/$label.csv" graphicsmagick)
  rss="$(peak_mb "$job" "$path" "$work/fenmora.jpg") / $(peak_mb vipsthumbnail "$path" -s $box -o "$work/vips.jpg[Q=90]")"
  rss="$rss / $(peak_mb "$convert" "$path" -sample $box -quality 90 "$work/imagemagick.jpg")"
  rss="$rss / $(peak_mb gm convert "$path" -sample $box -quality 90 "$work/graphicsmagick.jpg")"
  rows+=("$label $((width * height)) $f $v $m $g $rss")
done < <("$bench" --photos_only)

echo
echo "Whole job, one process each (medians of $runs runs, ms; peak RSS in MB)"
echo
echo "| photo | fenmora | vipsthumbnail | ImageMagick -sample | GraphicsMagick -sample | fenmora/vips | fenmora/IM | fenmora/GM | peak RSS fenmora / vips / IM / GM |"
echo "|---|---|---|---|---|---|---|---|---|"
worst_vips=0
worst_im=0
worst_gray=0
for row in "${rows[@]}"; do
  read -r label area f v m g rss <<<"$row"
  read -r rv ri rg <<<"$(awk -v f="$f" -v v="$v" -v m="$m" -v g="$g" 'BEGIN { printf "%.2f %.2f %.2f", f / v, f / m, f / g }')"
  echo "| $label | $f | $v | $m | $g | $rv | $ri | $rg | $rss |"
  if [ "$area" -ge 15000000 ]; then
    worst_vips=$(awk -v a="$worst_vips" -v b="$rv" 'BEGIN { print (b > a ? b : a) }')
    worst_im=$(awk -v a="$worst_im" -v b="$ri" 'BEGIN { print (b > a ? b : a) }')
    if [[ $label == *gray* ]]; then
      worst_gray=$(awk -v a="$worst_gray" -v b="$rv" 'BEGIN { print (b > a ? b : a) }')
    fi
  fi
done
verdict() { awk -v w="$1" -v limit="$2" 'BEGIN { print (w <= limit ? "holds" : "MISSED") }'; }
echo
echo "| goal (16 MP and larger) | worst | |"
echo "|---|---|---|"
echo "| whole job <= 0.9 x vipsthumbnail | $worst_vips | $(verdict "$worst_vips" 0.9) |"
echo "| whole job <= 0.3 x ImageMagick -sample | $worst_im | $(verdict "$worst_im" 0.3) |"
echo "| grayscale whole job <= 0.6 x vipsthumbnail | $worst_gray | $(verdict "$worst_gray" 0.6) |"
echo
echo "load after: $(uptime | sed 's/.*load average/load average/')"
