#!/usr/bin/env bash
# Redraws the desktop icons from their sources; the PNGs are committed, so building never needs these tools.
# 32 x 32 is the program's own sixteen-colour window icon; the larger sizes come from the matching SVG.
set -euo pipefail
cd "$(dirname "$0")"
convert ../fenmora_icon.xpm icon-32.png
for size in 64 128 256; do
  rsvg-convert -w "$size" -h "$size" org.fenmora.Fenmora.svg -o "icon-$size.png"
done
