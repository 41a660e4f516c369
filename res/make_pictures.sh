#!/bin/sh
# Rebuilds the pictures from their drawings: PNG for Qt and the desktop icon,
# ICO (16 colours) and 24-bit BMP for the Windows resource file.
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
