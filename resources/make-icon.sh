#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later

# Draws the program's icon, a map pin over a green field, SIZE x SIZE pixels, into the PNG file OUT:
#   resources/make-icon.sh SIZE OUT
# The drawing is made for 32 x 32 and scaled before it is drawn, not after, so every size is drawn sharp.
# make-images.sh draws the window's icon.png with it; the build draws the package's hicolor icons with it.
set -euo pipefail
size=$1
out=$2
at() { awk -v v="$1" -v n="$size" 'BEGIN { printf "%g", v * n / 32 }'; }
# -strip and no time chunks: the same size always gives the same bytes.
convert -size "${size}x${size}" xc:'#3a8f4a' \
    -fill '#f2f2f2' -draw "circle $(at 16),$(at 12) $(at 16),$(at 4)" \
    -fill '#f2f2f2' -draw "polygon $(at 9),$(at 15) $(at 23),$(at 15) $(at 16),$(at 29)" \
    -fill '#d13b2f' -draw "circle $(at 16),$(at 12) $(at 16),$(at 8)" \
    -strip -define png:exclude-chunks=date,time PNG32:"$out"
