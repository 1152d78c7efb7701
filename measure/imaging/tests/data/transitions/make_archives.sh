#!/bin/bash
# Makes the transition archives the wipe tests read, with the zip tool:
#   masks.zip  - three masks in this directory order: a left-to-right ramp
#                (PNG, upper-case extension), a vertical ramp (24-bit BMP) and
#                an even grey 100 (PNG)
#   broken.zip - a directory entry and a text file: no mask decodes
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strip="-define png:exclude-chunks=date,time"
convert -size 4x16 gradient:black-white -rotate -90 -colorspace Gray -type TrueColor $strip PNG24:"$work/Left_To_Right.PNG"
convert -size 16x8 gradient:black-white -type TrueColor BMP3:"$work/ramp.bmp"
convert -size 4x4 xc:'rgb(100,100,100)' -type TrueColor $strip PNG24:"$work/flat100.png"
mkdir "$work/folder"
echo "not a picture" > "$work/notes.txt"
export TZ=UTC
find "$work" -exec touch -d '2020-01-01 00:00:00' {} +
rm -f masks.zip broken.zip
(cd "$work" && zip -X -q -D masks.zip Left_To_Right.PNG ramp.bmp flat100.png &&
               zip -X -q broken.zip folder notes.txt)
mv "$work/masks.zip" "$work/broken.zip" .
