#!/usr/bin/env bash
# Reads the pictures sablonimage_tests saved back with ImageMagick: size,
# depth and every pixel against the buffer the test wrote beside them.
set -uo pipefail
cd "$1" || exit 1
status=0
check() {  # file width height bits bytes-per-buffer-pixel first-picture-row rows
  local file=$1 width=$2 height=$3 bits=$4 bpp=$5 first=$6 rows=$7
  local got w h channels depth
  got=$(identify -format '%w %h %[channels] %z' "$file" 2>&1) || { echo "FAILED identify $file: $got"; status=1; return; }
  echo "$file: $got"
  read -r w h channels depth <<<"$got"
  if [[ $w != "$width" || $h != "$height" ]]; then
    echo "FAILED $file is ${w}x${h}, not ${width}x${height}"; status=1
  fi
  # Bits per pixel: 8-bit channels, with alpha for the 32-bit files.
  local n=${#channels}; [[ $channels == s* ]] && n=$((n - 1))
  if [[ $((n * depth)) != "$bits" ]]; then
    echo "FAILED $file has $((n * depth)) bits per pixel, not $bits"; status=1
  fi
  convert "$file" -depth 8 bgr:"$file.im.bgr" || { echo "FAILED convert $file"; status=1; return; }
  python3 - "$file.im.bgr" "$file.pixels" "$width" "$height" "$bpp" "$first" "$rows" <<'PY' || { echo "FAILED pixels of $file"; status=1; }
import sys
got = open(sys.argv[1], 'rb').read()
buf = open(sys.argv[2], 'rb').read()
w, h, bpp, first, rows = map(int, sys.argv[3:8])
if len(got) != 3 * w * h:
    sys.exit(f'{len(got)} bytes, not {3 * w * h}')
stride = len(buf) // rows
for y in range(h):
    line = got[3 * w * y:3 * w * (y + 1)]
    if first <= y < first + rows:
        src = buf[stride * (y - first):stride * (y - first + 1)]
        want = b''.join(src[bpp * x:bpp * x + 3] for x in range(w))
    else:
        want = bytes(3 * w)
    if line != want:
        sys.exit(f'row {y} differs')
PY
}
check saved32.bmp 752 612 32 4 66 480
check X.BMP 33 5 24 3 0 5
exit $status
