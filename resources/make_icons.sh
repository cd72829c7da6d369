#!/usr/bin/env bash
# Draws the program's icon from icon.svg at every size the desktop asks for: icon.png (32 px)
# and icons/NN.png; the work file's icon from work-icon.svg as icons/work-NN.png; and the About
# window's banner.png from banner.svg. Run after changing any of them; needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p icons
for size in 16 22 32 48 64 128 256; do
    out=icons/$size.png
    [ "$size" -eq 32 ] && out=icon.png
    convert -background none -density $((96 * size / 32)) icon.svg -resize "${size}x${size}" \
        -depth 8 -strip "PNG32:$out"
done
for size in 16 22 32 48 64 128 256; do
    convert -background none -density $((96 * size / 32)) work-icon.svg -resize "${size}x${size}" \
        -depth 8 -strip "PNG32:icons/work-$size.png"
done
# ImageMagick's own renderer outlines text in black unless told not to: the texts say
# stroke="none".
convert banner.svg -depth 8 -strip "PNG32:banner.png"
