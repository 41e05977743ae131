#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later

# Draws the program's three pictures with ImageMagick. The results are committed; run this only to redraw them.
# The stopwatch and the background go through JPEG, which gives them their look, and are stored as bare pixels
# (BGRA: blue, green, red, 255; top row first), which the program shows without decoding anything. Their sizes are
# written in src/view/widgets/Pictures.cpp as well.
set -euo pipefail
cd "$(dirname "$0")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Window icon, 32 x 32: a map pin over a green field (the package's icons are the same drawing at other sizes).
./make-icon.sh 32 icon.png

# Stopwatch, 143 x 183: a crown, a dial and two hands.
convert -size 143x183 xc:white \
    -fill '#555555' -draw 'roundrectangle 60,6 83,24 4,4' \
    -fill '#777777' -draw 'rectangle 66,22 77,36' \
    -fill '#333333' -draw 'circle 71,108 71,40' \
    -fill '#fdfdf5' -draw 'circle 71,108 71,48' \
    -stroke '#333333' -strokewidth 3 -draw 'line 71,108 71,62' \
    -stroke '#c62828' -strokewidth 3 -draw 'line 71,108 102,122' \
    -stroke none -fill '#333333' -draw 'circle 71,108 71,103' \
    -quality 92 "$scratch/stopwatch.jpg"
convert "$scratch/stopwatch.jpg" -depth 8 BGRA:stopwatch.bgra

# Background, 468 x 560: a pale wash with scattered flowers.
args=()
RANDOM=1203
for _ in $(seq 1 28); do
    x=$((RANDOM % 468)); y=$((RANDOM % 560)); r=$((8 + RANDOM % 14))
    colours=('#f4b6c2' '#f7d794' '#c3aed6' '#f8c291' '#f6a6b2')
    c=${colours[$((RANDOM % 5))]}
    for a in 0 72 144 216 288; do
        px=$(awk -v x="$x" -v r="$r" -v a="$a" 'BEGIN{printf "%d", x + r*cos(a*3.14159/180)}')
        py=$(awk -v y="$y" -v r="$r" -v a="$a" 'BEGIN{printf "%d", y + r*sin(a*3.14159/180)}')
        args+=(-fill "$c" -draw "circle $px,$py $((px + r * 2 / 3)),$py")
    done
    args+=(-fill '#f9e79f' -draw "circle $x,$y $((x + r / 2)),$y")
done
convert -size 468x560 gradient:'#eef6ea'-'#dcecd6' "${args[@]}" -quality 90 "$scratch/background.jpg"
convert "$scratch/background.jpg" -depth 8 BGRA:background.bgra
