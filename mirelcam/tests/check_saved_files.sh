#!/usr/bin/env bash
# Reads back the pictures the camera server's tests saved, with `file` and
# ImageMagick, and compares them with the client buffers saved beside them.
#   check_saved_files.sh <folder>
set -uo pipefail
cd "$1" || exit 1
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() {  # what, got, expected
  if [[ $2 != "$3" ]]; then
    echo "$1: got '$2', expected '$3'" >&2
    fail=1
  fi
}

f=mirelvoz_saved_24.bmp
check "$f size" "$(stat -c %s $f)" $((12 * 4 + 54))
check "$f type" "$(file -b $f | grep -o '3 x 4 x 24')" "3 x 4 x 24"
check "$f resolution" "$(identify -verbose $f | grep -o 'Resolution: 37.8x37.8')" "Resolution: 37.8x37.8"
check "$f pixels" "$(convert -size 3x4 -depth 8 bgr:mirelvoz_saved_24.bgr "$work/24.png" && compare -metric AE $f "$work/24.png" null: 2>&1)" 0

f=mirelvoz_saved_grey.bmp
check "$f size" "$(stat -c %s $f)" $((1078 + 8 * 3))
check "$f type" "$(file -b $f | grep -o '5 x 3 x 8')" "5 x 3 x 8"
check "$f pixels" "$(convert -size 5x3 -depth 8 gray:mirelvoz_saved_grey.gray "$work/grey.png" && compare -metric AE $f "$work/grey.png" null: 2>&1)" 0

f=mirelvoz_saved_16.bmp
check "$f type" "$(file -b $f | grep -o '5 x 3 x 32')" "5 x 3 x 32"
check "$f channels" "$(identify -format '%[channels] %z' $f)" "srgba 8"

f=mirelvoz_saved.jpg
check "$f quality" "$(identify -format %Q $f)" 75
check "$f colour" "$(identify -format '%[colorspace]' $f)" sRGB
check "$f top" "$(convert $f -crop 1x1+8+2 -format '%[fx:r>0.8&&b<0.2]' info:)" 1
check "$f bottom" "$(convert $f -crop 1x1+8+13 -format '%[fx:b>0.8&&r<0.2]' info:)" 1
exit $fail
