#!/bin/sh
# Draws a shop's design export at the menu size: flat colours, text and a fine two-tone paper
# texture, about 2 MB as a lossless PNG although it has few colours. Used by the picture fitting
# tests and the fitting benchmark.
#   draw-design-export.sh OUT.png
set -eu
convert -size 2500x1686 xc: -seed 7 +noise Random -channel G -separate +channel -threshold 50% \
  -fill '#e8dcc4' -opaque black -fill '#f6f1e7' -opaque white \
  \( -size 2500x1686 xc: -seed 8 +noise Random -channel R -separate +channel -threshold 50% \
     -fill '#d9c9a8' -opaque black -fill '#f6f1e7' -opaque white \) -compose darken -composite \
  -fill '#c0392b' -draw 'rectangle 0,0 2500,300' -fill '#2c3e50' -draw 'circle 1250,1000 1250,1450' \
  -font DejaVu-Sans -fill white -pointsize 120 -annotate +100+200 'OPEN 11:00-22:00' \
  -fill '#333333' -pointsize 48 -annotate +60+420 'Lunch 980 / Dinner 2,400 / Take-out OK' \
  -depth 8 -define png:color-type=2 "$1"
