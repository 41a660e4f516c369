#!/bin/sh
# Rebuilds the pictures from their drawings: PNG for Qt and the desktop icon,
# ICO (16 colours) and 24-bit BMP for the Windows resource file, and the
# desktop's icon in the hicolor sizes: the 32 x 32 picture enlarged pixel for
# pixel (and averaged down where a size is no multiple of 32).
set -eu
cd "$(dirname "$0")"
python3 draw_pictures.py
cd icons
for name in icon128 icon129 bitmap132 bitmap136; do
  convert "$name.xpm" "$name.png"
done
for name in icon128 icon129; do
  convert "$name.xpm" -colors 16 "$name.ico"
done
for name in bitmap132 bitmap136; do
  convert "$name.xpm" -type TrueColor "BMP3:$name.bmp"
done
for size in 16 24 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}"
  convert icon128.png -filter point -resize 768x768 -filter box -resize "${size}x${size}" \
    "PNG32:hicolor/${size}x${size}/morvex.png"
done
mkdir -p hicolor/32x32
cp icon128.png hicolor/32x32/morvex.png
