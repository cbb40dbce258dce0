#!/bin/bash
# Draws a shop's design export at the menu size: a fine two-tone paper texture, a flat header and
# a board of small anti-aliased text. About 2 MB as a lossless PNG, although palette-friendly.
# Used by the picture fitting tests and the fitting benchmark.
#   draw-design-export.sh OUT.png
set -eu
lines=()
for i in $(seq 0 44); do
  lines+=(-annotate "+20+$((330 + i * 30))"
    "Lunch set A 980 yen / Dinner course 2,400 yen / Take-out OK / Reservations 03-1234-5678 / Closed Mondays $i")
done
convert -size 2500x1686 xc: -seed 7 +noise Random -channel G -separate +channel -threshold 50% \
  -fill '#e8dcc4' -opaque black -fill '#f6f1e7' -opaque white \
  -fill '#c0392b' -draw 'rectangle 0,0 2500,300' \
  -font DejaVu-Sans -fill white -pointsize 120 -annotate +100+200 'OPEN 11:00-22:00' \
  -fill '#2c3e50' -pointsize 22 "${lines[@]}" \
  -depth 8 -define png:color-type=2 "$1"
