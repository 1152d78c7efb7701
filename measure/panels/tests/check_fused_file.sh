#!/usr/bin/env bash
# Reads back the fused picture panels_tests left in its working folder
# with the outside tools: its size, file(1)'s description and ImageMagick's
# view of its size and resolution.
set -uo pipefail
cd "$1" || exit 1
f=panels-fused.bmp
status=0
[[ -f $f ]] || { echo "FAILED: no $f"; exit 1; }
size=$(stat -c %s "$f")
[[ $size == 921654 ]] || { echo "FAILED size $size"; status=1; }
desc=$(file -b "$f")
[[ $desc == "PC bitmap, Windows 3.x format, 640 x -480 x 24"* ]] || { echo "FAILED file: $desc"; status=1; }
# ImageMagick prints the resolution with every digit it has.
im=$(identify -format '%w %h %x %U' "$f" | awk '{ printf "%s %s %.1f %s", $1, $2, $3, $4 }')
[[ $im == "640 480 37.8 PixelsPerCentimeter" ]] || { echo "FAILED identify: $im"; status=1; }
exit $status
