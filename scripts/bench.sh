#!/usr/bin/env bash
# Runs every benchmark and prints the tables: first the in-process figures (Google Benchmark: load, transform,
# save and scroll against a plain libjpeg-turbo decode of the same bytes), then the whole job as one process
# (load, fit to "Sony Ericsson z1010", save) against ImageMagick, GraphicsMagick and vipsthumbnail, then the
# batch command line (fenmora --phone --output PHOTO...) against vipsthumbnail over the same files in one call.
#
#   scripts/bench.sh [Google Benchmark flags...]     e.g. --benchmark_repetitions=3 for a quicker run
#   BENCH_DIR (default build-bench): the Release build folder; the made photos are cached in it.
#   RUNS (default 10): runs of each program on each photo, and of each batch call. Programs compared with
#   each other run in turn, a run of each per round (bench/round_robin.cpp).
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
cmake --build "$dir" --target fenmora_bench fenmora_job round_robin fenmora heif_bare_decode make_heif_photo \
  png_webp_bare_decode make_png_webp_photos
bench="$dir/bench/fenmora_bench"
job="$dir/bench/fenmora_job"
round_robin="$dir/bench/round_robin"
fenmora="$dir/ui/fenmora"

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
# Median wall time in ms of one command from hyperfine's or round_robin's CSV export.
median_ms() { awk -F, -v name="$2" '$1 == name { printf "%.1f", $4 * 1000 }' "$1"; }

rows=()
while read -r label path width height; do
  echo "timing the whole job on $label ($width x $height)"
  # Fenmora and vipsthumbnail run in turn, one run of each per round: a slow spell of the machine slows both
  # alike, and their ratio holds. ImageMagick and GraphicsMagick are timed on their own afterwards: on this
  # virtual machine a round with them in it would time Fenmora's first touch of memory that the host has to
  # supply again (about 2 ms a MB: their pixel caches push Fenmora's freed pages out), not Fenmora.
  "$round_robin" "$runs" 2 "$work/$label.csv" fenmora "$job" "$path" "$work/fenmora.jpg" \
    \; vipsthumbnail vipsthumbnail "$path" -s $box -o "$work/vips.jpg[Q=90]"
  # ImageMagick's resource policy refuses some large photos ("cache resources exhausted"): a program that
  # fails on a photo is left out of that row instead of being timed failing.
  im_ok=0 gm_ok=0
  "$convert" "$path" -sample $box -quality 90 "$work/imagemagick.jpg" >/dev/null 2>&1 && im_ok=1 &&
    hyperfine -N --style basic --warmup 1 --runs "$runs" --export-csv "$work/$label-im.csv" \
      -n imagemagick "$convert $path -sample $box -quality 90 $work/imagemagick.jpg" >/dev/null
  gm convert "$path" -sample $box -quality 90 "$work/graphicsmagick.jpg" >/dev/null 2>&1 && gm_ok=1 &&
    hyperfine -N --style basic --warmup 1 --runs "$runs" --export-csv "$work/$label-gm.csv" \
      -n graphicsmagick "gm convert $path -sample $box -quality 90 $work/graphicsmagick.jpg" >/dev/null
  f=$(median_ms "$work/$label.csv" fenmora)
  v=$(median_ms "$work/$label.csv" vipsthumbnail)
  m=refused g=refused im_rss=- gm_rss=-
  if [ $im_ok = 1 ]; then
    m=$(median_ms "$work/$label-im.csv" imagemagick)
    im_rss=$(peak_mb "$convert" "$path" -sample $box -quality 90 "$work/imagemagick.jpg")
  fi
  if [ $gm_ok = 1 ]; then
    g=$(median_ms "$work/$label-gm.csv" graphicsmagick)
    gm_rss=$(peak_mb gm convert "$path" -sample $box -quality 90 "$work/graphicsmagick.jpg")
  fi
  rss="$(peak_mb "$job" "$path" "$work/fenmora.jpg") / $(peak_mb vipsthumbnail "$path" -s $box -o "$work/vips.jpg[Q=90]")"
  rss="$rss / $im_rss / $gm_rss"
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
  read -r rv ri rg <<<"$(awk -v f="$f" -v v="$v" -v m="$m" -v g="$g" 'function r(a, b) { return b + 0 > 0 ? sprintf("%.2f", a / b) : "-" }
    BEGIN { print r(f, v), r(f, m), r(f, g) }')"
  echo "| $label | $f | $v | $m | $g | $rv | $ri | $rg | $rss |"
  if [ "$area" -ge 15000000 ]; then
    worst_vips=$(awk -v a="$worst_vips" -v b="$rv" 'BEGIN { print (b > a ? b : a) }')
    [ "$ri" = - ] || worst_im=$(awk -v a="$worst_im" -v b="$ri" 'BEGIN { print (b > a ? b : a) }')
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

# --- The batch from a terminal: many photos in one call, against vipsthumbnail over the same files. ---
model="Sony Ericsson z1010"
batch_photos=$("$bench" --batch_photos_only)
read -r _ photo20 _ _ _ <<<"$(awk '$1 == "20MP"' <<<"$batch_photos")"
read -r _ photo200 _ _ bytes200 <<<"$(awk '$1 == "200MP"' <<<"$batch_photos")"
mkdir -p "$work/copies" "$work/hundred" "$work/batch-fenmora" "$work/batch-vips" "$work/big"
for i in 0 1 2 3 4 5 6 7 8 9; do cp "$photo20" "$work/copies/photo$i.jpg"; done
for i in $(seq 0 99); do ln -s "$work/copies/photo$((i % 10)).jpg" "$work/hundred/photo$i.jpg"; done
copies=("$work"/copies/photo*.jpg)
hundred=("$work"/hundred/photo*.jpg)
fenmora_batch=("$fenmora" --phone "$model" --output "$work/batch-fenmora")
vips_batch=(vipsthumbnail -s "$box" -o "$work/batch-vips/%s.jpg[Q=90]")

echo "timing the batch: 10 copies of the 20 MP photo in one call"
"$round_robin" "$runs" 1 "$work/batch.csv" fenmora "${fenmora_batch[@]}" "${copies[@]}" \
  \; vipsthumbnail "${vips_batch[@]}" "${copies[@]}"
bf=$(median_ms "$work/batch.csv" fenmora)
bv=$(median_ms "$work/batch.csv" vipsthumbnail)
brss=$(peak_mb "${fenmora_batch[@]}" "${copies[@]}")
bvrss=$(peak_mb "${vips_batch[@]}" "${copies[@]}")
echo "timing the batch: 10 copies of the 20 MP photo in one call, smooth pictures (--smooth)"
smooth_batch=("$fenmora" --smooth --phone "$model" --output "$work/batch-fenmora")
"$round_robin" "$runs" 1 "$work/smooth.csv" fenmora "${smooth_batch[@]}" "${copies[@]}" \
  \; vipsthumbnail "${vips_batch[@]}" "${copies[@]}"
sf=$(median_ms "$work/smooth.csv" fenmora)
sv=$(median_ms "$work/smooth.csv" vipsthumbnail)
srss=$(peak_mb "${smooth_batch[@]}" "${copies[@]}")
sratio=$(awk -v f="$sf" -v v="$sv" 'BEGIN { printf "%.2f", f / v }')
echo "timing the batch: 10 copies of the 20 MP photo for 4 phones in one call, against 1 phone"
four_phones=(-p "$model" -p "Sony Ericsson P800" -p N341i -p Siemens)
mkdir -p "$work/batch-four"
four_batch=("$fenmora" "${four_phones[@]}" --output "$work/batch-four")
"$round_robin" "$runs" 1 "$work/four.csv" four "${four_batch[@]}" "${copies[@]}" \
  \; one "${fenmora_batch[@]}" "${copies[@]}"
ff=$(median_ms "$work/four.csv" four)
fo=$(median_ms "$work/four.csv" one)
frss=$(peak_mb "${four_batch[@]}" "${copies[@]}")
fratio=$(awk -v f="$ff" -v o="$fo" 'BEGIN { printf "%.2f", f / o }')
echo "timing the batch: 10 copies of the 20 MP photo with --max-bytes 100K, and 3K (the search descends), against without"
limited_batch=("$fenmora" --max-bytes 100K --phone "$model" --output "$work/batch-fenmora")
tight_batch=("$fenmora" --max-bytes 3K --phone "$model" --output "$work/batch-fenmora")
"$round_robin" "$runs" 1 "$work/limit.csv" limited "${limited_batch[@]}" "${copies[@]}" \
  \; tight "${tight_batch[@]}" "${copies[@]}" \; plain "${fenmora_batch[@]}" "${copies[@]}"
lf=$(median_ms "$work/limit.csv" limited)
tf=$(median_ms "$work/limit.csv" tight)
pf=$(median_ms "$work/limit.csv" plain)
lratio=$(awk -v l="$lf" -v p="$pf" 'BEGIN { printf "%.2f", l / p }')
tratio=$(awk -v t="$tf" -v p="$pf" 'BEGIN { printf "%.2f", t / p }')
echo "timing the batch: 100 photos in one call"
hyperfine -N --style basic --warmup 1 --runs 3 --export-csv "$work/hundred.csv" \
  -n fenmora "$fenmora --phone '$model' --output $work/batch-fenmora ${hundred[*]}" >/dev/null
per_second=$(awk -v ms="$(median_ms "$work/hundred.csv" fenmora)" 'BEGIN { printf "%.1f", 100000 / ms }')
echo "timing the batch: the 200 MP photo"
read -r big_s big_kb <<<"$(/usr/bin/time -f '%e %M' "$fenmora" --phone "$model" --output "$work/big" "$photo200" 2>&1 >/dev/null | tail -n1)"
read -r vbig_s vbig_kb <<<"$(/usr/bin/time -f '%e %M' vipsthumbnail -s "$box" -o "$work/big/%s-vips.jpg[Q=90]" "$photo200" 2>&1 >/dev/null | tail -n1)"
big_mb=$((big_kb / 1024))
allowance_mb=$(((bytes200 + 67108864) / 1048576))

ratio=$(awk -v f="$bf" -v v="$bv" 'BEGIN { printf "%.2f", f / v }')
echo
echo "Batch from a terminal, one call each (box $box, Q=90; medians of $runs runs, ms; peak RSS in MB)"
echo
echo "| run | fenmora | vipsthumbnail | fenmora/vips | peak RSS fenmora / vips |"
echo "|---|---|---|---|---|"
echo "| 10 copies of a 20 MP photo | $bf | $bv | $ratio | $brss / $bvrss |"
echo "| one 200 MP photo ($((bytes200 / 1048576)) MB file), one run | $(awk -v s="$big_s" 'BEGIN { printf "%.0f", s * 1000 }') | $(awk -v s="$vbig_s" 'BEGIN { printf "%.0f", s * 1000 }') | | $big_mb / $((vbig_kb / 1024)) |"
echo "| 100 photos (the 20 MP copies), photos per second | $per_second | | | |"
echo "| 10 copies of a 20 MP photo, --smooth | $sf | $sv | $sratio | $srss / $bvrss |"
echo "| 10 copies of a 20 MP photo, 4 phones in one call (against 1 phone: $fo) | $ff | | | $frss / |"
echo "| 10 copies of a 20 MP photo, --max-bytes 100K / 3K (against none: $pf) | $lf / $tf | | | |"
echo
echo "| goal | measured | |"
echo "|---|---|---|"
echo "| 10 x 20 MP <= 0.5 x vipsthumbnail | $ratio | $(verdict "$ratio" 0.5) |"
echo "| 10 x 20 MP peak RSS <= 64 MiB | $brss | $(verdict "$brss" 64) |"
echo "| 200 MP peak RSS <= file + 64 MiB ($allowance_mb) | $big_mb | $(verdict "$big_mb" "$allowance_mb") |"
echo "| 10 x 20 MP --smooth <= 0.5 x vipsthumbnail | $sratio | $(verdict "$sratio" 0.5) |"
echo "| 10 x 20 MP --smooth peak RSS <= 64 MiB | $srss | $(verdict "$srss" 64) |"
echo "| 10 x 20 MP, 4 phones <= 1.5 x 1 phone | $fratio | $(verdict "$fratio" 1.5) |"
echo "| 10 x 20 MP, 4 phones peak RSS <= 64 MiB | $frss | $(verdict "$frss" 64) |"
echo "| 10 x 20 MP --max-bytes 100K <= 1.3 x without | $lratio | $(verdict "$lratio" 1.3) |"
echo "| 10 x 20 MP --max-bytes 3K <= 1.3 x without | $tratio | $(verdict "$tratio" 1.3) |"

# --- Process start: the whole job on a tiny photo, where starting the process is most of it. ---
tiny=fuzz/corpus/baseline-420.jpg
mkdir -p "$work/tiny"
echo "timing the whole job on a tiny photo"
"$round_robin" $((runs * 3)) 3 "$work/tiny.csv" job "$job" "$tiny" "$work/tiny.jpg" \
  \; batch "$fenmora" --phone "$model" --output "$work/tiny" "$tiny"
echo
echo "A tiny photo ($(stat -c %s "$tiny") bytes), one process each (medians of $((runs * 3)) runs, ms)"
echo
echo "| run | fenmora_job (load, fit, save) | fenmora --phone --output (the batch) |"
echo "|---|---|---|"
echo "| the whole job | $(median_ms "$work/tiny.csv" job) | $(median_ms "$work/tiny.csv" batch) |"

# --- A HEIC photo: the batch's whole job against libheif's bare decode of it, one process each. ---
heic="$dir/bench/photos/iphone-12MP.heic"
if [ ! -s "$heic" ]; then
  echo "making the 12 MP HEIC photo (a grid of 512 x 512 tiles; about a minute)"
  mkdir -p "$(dirname "$heic")"
  "$dir/bench/make_heif_photo" tests/data/seeding_5312x2988.jpg "$heic"
fi
mkdir -p "$work/heif"
heif_batch=("$fenmora" --phone "$model" --output "$work/heif")
echo "timing the HEIC photo"
"$round_robin" "$runs" 1 "$work/heif.csv" fenmora "${heif_batch[@]}" "$heic" \
  \; libheif "$dir/bench/heif_bare_decode" "$heic"
hf=$(median_ms "$work/heif.csv" fenmora)
hl=$(median_ms "$work/heif.csv" libheif)
hrss=$(peak_mb "${heif_batch[@]}" "$heic")
hlrss=$(peak_mb "$dir/bench/heif_bare_decode" "$heic")
hratio=$(awk -v f="$hf" -v l="$hl" 'BEGIN { printf "%.2f", f / l }')
rgb_mb=$((4032 * 3024 * 3 / 1048576))
echo
echo "A 12 MP HEIC photo (4032 x 3024, 512 x 512 tiles, $(($(stat -c %s "$heic") / 1024)) KB), one process each (medians of $runs runs, ms; peak RSS in MB)"
echo
echo "| run | fenmora batch | libheif bare decode | fenmora/libheif | peak RSS fenmora / libheif |"
echo "|---|---|---|---|---|"
echo "| the whole job | $hf | $hl | $hratio | $hrss / $hlrss |"
echo
echo "| goal | measured | |"
echo "|---|---|---|"
echo "| whole job <= 1.15 x libheif's bare decode | $hratio | $(verdict "$hratio" 1.15) |"
echo "| peak RSS <= bare decode's + one RGB copy ($((hlrss + rgb_mb))) | $hrss | $(verdict "$hrss" "$((hlrss + rgb_mb))") |"

# --- The same HEIC photo storing a 320 x 240 thumbnail, as iPhones store one: --smooth --thumbnails against
# vipsthumbnail (which decodes the thumbnail too), and --smooth without it against libheif's bare decode. ---
heict="$dir/bench/photos/iphone-12MP-thumbnail.heic"
if [ ! -s "$heict" ]; then
  echo "making the 12 MP HEIC photo with a 320 x 240 thumbnail (about a minute)"
  "$dir/bench/make_heif_photo" --thumbnail 320x240 tests/data/seeding_5312x2988.jpg "$heict"
fi
mkdir -p "$work/heif-thumbnail" "$work/heif-smooth"
thumbnail_job=("$fenmora" --smooth --thumbnails --size "$box" --output "$work/heif-thumbnail")
smooth_job=("$fenmora" --smooth --size "$box" --output "$work/heif-smooth")
vips_job=(vipsthumbnail "$heict" -s "$box" -o "$work/heif-vips.jpg[Q=90]")
echo "timing the HEIC photo with a thumbnail"
"$round_robin" "$runs" 1 "$work/heif-thumbnail.csv" thumbnails "${thumbnail_job[@]}" "$heict" \
  \; vipsthumbnail "${vips_job[@]}" \; smooth "${smooth_job[@]}" "$heict" \
  \; libheif "$dir/bench/heif_bare_decode" "$heict"
tf=$(median_ms "$work/heif-thumbnail.csv" thumbnails)
tv=$(median_ms "$work/heif-thumbnail.csv" vipsthumbnail)
ts=$(median_ms "$work/heif-thumbnail.csv" smooth)
tl=$(median_ms "$work/heif-thumbnail.csv" libheif)
tfrss=$(peak_mb "${thumbnail_job[@]}" "$heict")
tvrss=$(peak_mb "${vips_job[@]}")
tsrss=$(peak_mb "${smooth_job[@]}" "$heict")
tlrss=$(peak_mb "$dir/bench/heif_bare_decode" "$heict")
tratio=$(awk -v f="$tf" -v v="$tv" 'BEGIN { printf "%.2f", f / v }')
hsratio=$(awk -v f="$ts" -v l="$tl" 'BEGIN { printf "%.2f", f / l }')
echo
echo "A 12 MP HEIC photo storing a 320 x 240 thumbnail, --size $box, one process each (medians of $runs runs, ms;"
echo "peak RSS in MB)"
echo
echo "| run | fenmora | peer | fenmora/peer | peak RSS fenmora / peer |"
echo "|---|---|---|---|---|"
echo "| --smooth --thumbnails against vipsthumbnail | $tf | $tv | $tratio | $tfrss / $tvrss |"
echo "| --smooth against libheif's bare decode | $ts | $tl | $hsratio | $tsrss / $tlrss |"
echo
echo "| goal | measured | |"
echo "|---|---|---|"
echo "| --thumbnails <= 0.5 x vipsthumbnail | $tratio | $(verdict "$tratio" 0.5) |"
echo "| --thumbnails peak RSS <= vipsthumbnail's ($tvrss) | $tfrss | $(verdict "$tfrss" "$tvrss") |"
echo "| without it <= 1.15 x libheif's bare decode | $hsratio | $(verdict "$hsratio" 1.15) |"
echo "| without it peak RSS <= bare decode's + one RGB copy ($((tlrss + rgb_mb))) | $tsrss | $(verdict "$tsrss" "$((tlrss + rgb_mb))") |"

# --- Hostile HEIF files: each refused at once by the window's job and by the batch, one process each. ---
mkdir -p "$work/hostile"
"$dir/bench/make_heif_photo" --hostile "$work/hostile"
cp tests/data/heif/grid-canvas-beyond-its-header.heic "$work/hostile/"
echo
echo "Hostile HEIF files, one process each, one run (wall time in ms; peak RSS in MB); the process alone:"
echo "$("$fenmora" --version >/dev/null; /usr/bin/time -f "%e %M" "$fenmora" --version 2>&1 >/dev/null | tail -n1 |
  awk '{ printf "fenmora --version %.0f ms, %.0f MB", $1 * 1000, $2 / 1024 }')"
echo
echo "| file | window's job | batch |"
echo "|---|---|---|"
for file in "$work/hostile"/*.heic; do
  window=$(/usr/bin/time -f "%e %M" "$job" "$file" "$work/hostile/out.jpg" 2>&1 >/dev/null | tail -n1)
  batch=$(/usr/bin/time -f "%e %M" "$fenmora" --phone "$model" --output "$work/hostile" "$file" 2>&1 >/dev/null |
    tail -n1)
  echo "| $(basename "$file") | $(echo "$window" | awk '{ printf "%.0f ms, %.0f MB", $1 * 1000, $2 / 1024 }') |" \
    "$(echo "$batch" | awk '{ printf "%.0f ms, %.0f MB", $1 * 1000, $2 / 1024 }') |"
done

# --- PNG and WebP: the whole job against the bare libspng and libwebp decodes, and the batch of PNGs. ---
pngs="$dir/bench/photos/png-webp"
if [ ! -s "$pngs/giant-20000x20000.png" ]; then
  echo "making the PNG and WebP photos (about two minutes)"
  mkdir -p "$pngs"
  "$dir/bench/make_png_webp_photos" tests/data/seeding_5312x2988.jpg "$pngs"
fi
bare="$dir/bench/png_webp_bare_decode"
mkdir -p "$work/png-copies" "$work/png-batch" "$work/png-vips"
for i in 0 1 2 3 4 5 6 7 8 9; do cp "$pngs/photo-20MP.png" "$work/png-copies/photo$i.png"; done
png_copies=("$work"/png-copies/photo*.png)
echo "timing the PNG and WebP photos"
"$round_robin" "$runs" 1 "$work/png.csv" fenmora "$job" "$pngs/photo-20MP.png" "$work/fenmora.jpg" \
  \; libspng "$bare" png "$pngs/photo-20MP.png"
"$round_robin" "$runs" 1 "$work/webp.csv" fenmora "$job" "$pngs/photo-12MP.webp" "$work/fenmora.jpg" \
  \; libwebp "$bare" webp "$pngs/photo-12MP.webp"
"$round_robin" "$runs" 1 "$work/png-batch.csv" fenmora "$fenmora" --phone "$model" --output "$work/png-batch" \
  "${png_copies[@]}" \; vipsthumbnail vipsthumbnail -s "$box" -o "$work/png-vips/%s.jpg[Q=90]" "${png_copies[@]}"
pf=$(median_ms "$work/png.csv" fenmora) pl=$(median_ms "$work/png.csv" libspng)
wf=$(median_ms "$work/webp.csv" fenmora) wl=$(median_ms "$work/webp.csv" libwebp)
pbf=$(median_ms "$work/png-batch.csv" fenmora) pbv=$(median_ms "$work/png-batch.csv" vipsthumbnail)
pbrss=$(peak_mb "$fenmora" --phone "$model" --output "$work/png-batch" "${png_copies[@]}")
giant_rss=$(peak_mb "$fenmora" --phone "$model" --output "$work/png-batch" "$pngs/giant-20000x20000.png")
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "PNG and WebP, one process each (medians of $runs runs, ms; peak RSS in MB)"
echo
echo "| run | fenmora | against | ÷ |"
echo "|---|---|---|---|"
echo "| 20 MP PNG, whole job / bare libspng decode to RGB | $pf | $pl | $(ratio_of "$pf" "$pl") |"
echo "| 12 MP WebP, whole job / bare libwebp decode to RGB | $wf | $wl | $(ratio_of "$wf" "$wl") |"
echo "| batch of 10 x 20 MP PNG / vipsthumbnail | $pbf | $pbv | $(ratio_of "$pbf" "$pbv") |"
echo
echo "| goal | measured | |"
echo "|---|---|---|"
echo "| 20 MP PNG whole job <= 1.1 x libspng | $(ratio_of "$pf" "$pl") | $(verdict "$(ratio_of "$pf" "$pl")" 1.1) |"
echo "| 12 MP WebP whole job <= 1.1 x libwebp | $(ratio_of "$wf" "$wl") | $(verdict "$(ratio_of "$wf" "$wl")" 1.1) |"
echo "| 10 x 20 MP PNG batch <= 0.9 x vipsthumbnail | $(ratio_of "$pbf" "$pbv") | $(verdict "$(ratio_of "$pbf" "$pbv")" 0.9) |"
echo "| 10 x 20 MP PNG batch peak RSS <= 64 MiB | $pbrss | $(verdict "$pbrss" 64) |"
echo "| 20000 x 20000 PNG batch peak RSS <= 64 MiB | $giant_rss | $(verdict "$giant_rss" 64) |"

# --- Stops: how soon a batch of large photos ends after SIGTERM, a second in. ---
echo
echo "timing stops: SIGTERM one second into a batch (median of 3 runs)"
echo
echo "| photos | ms from the signal to the end | saved | not started |"
echo "|---|---|---|---|"
./bench/stop_latency.sh "$fenmora" "32 x 20 MP JPEG" "$photo20" 32
./bench/stop_latency.sh "$fenmora" "8 x 20 MP PNG" "$pngs/photo-20MP.png"
./bench/stop_latency.sh "$fenmora" "8 x 12 MP WebP" "$pngs/photo-12MP.webp"
./bench/stop_latency.sh "$fenmora" "1 x 12 MP HEIC (its decode is finished)" "$heic" 1

# --- 100,000 small photos: a list read while the batch runs against the same names as arguments. ---
echo
echo "timing 100,000 small photos, as a list and as arguments (one run of each)"
RUNS=1 ./scripts/bench_many_names.sh "$fenmora" 100000

echo
echo "load after: $(uptime | sed 's/.*load average/load average/')"
