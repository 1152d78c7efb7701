#!/usr/bin/env bash
# Regenerates the decoder fixtures of the imaging tests. Every picture is
# written by ImageMagick, cjpeg or a few lines of python, and the expected
# pixels (<name>.bgra: blue, green, red, alpha per pixel, top row first) are
# what ImageMagick reads back from the fixture itself.
#
#   measure/imaging/tests/data/make_fixtures.sh   (needs imagemagick, libjpeg-turbo-progs, python3)
set -euo pipefail
cd "$(dirname "$0")"
# The real ImageMagick, whatever else is earlier on the PATH.
IM=/usr/bin/convert
tmp=$(mktemp -d)
# No time stamps in the PNGs, so that a rerun gives the same files.
NODATE="-define png:exclude-chunk=date,time"
trap 'rm -rf "$tmp"' EXIT

python3 - "$tmp" <<'PY'
import sys
tmp = sys.argv[1]
def write(name, w, h, depth, fn, tupl):
    px = bytearray()
    for y in range(h):
        for x in range(w):
            px += bytes(fn(x, y))
    hdr = b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n' % (w, h, depth, tupl)
    open(f'{tmp}/{name}.pam', 'wb').write(hdr + px)
rgb = lambda x, y: [(x * 37 + y * 11) % 256, (x * 13 + y * 53 + 40) % 256, (x * 7 * y + 90) % 256]
write('rgb', 7, 5, 3, rgb, b'RGB')
write('rgba', 7, 5, 4, lambda x, y: rgb(x, y) + [255 if (x + y) % 3 else (x * 30 + y * 9) % 256], b'RGB_ALPHA')
# Binary transparency, so that an 8-bit palette with a tRNS chunk holds it.
write('rgba_binary', 7, 5, 4, lambda x, y: [(x % 3) * 100, (y % 2) * 200, 50, 0 if (x + y) % 4 == 0 else 255], b'RGB_ALPHA')
write('grey', 7, 5, 1, lambda x, y: [(x * 40 + y * 17) % 256], b'GRAYSCALE')
write('greya', 7, 5, 2, lambda x, y: [(x * 40 + y * 17) % 256, (x * 50 + 30) % 256], b'GRAYSCALE_ALPHA')
write('photo', 16, 12, 3, lambda x, y: [(x * 16) % 256, (y * 21) % 256, ((x + y) * 9) % 256], b'RGB')
write('photo_big', 64, 48, 3, lambda x, y: [(x * 4) % 256, (y * 5) % 256, ((x * y) // 3) % 256], b'RGB')
PY

# --- BMP (40-byte info header only: BMP3) -------------------------------------
$IM "$tmp/rgb.pam" -colors 2 -compress none BMP3:bmp_1bit.bmp
$IM "$tmp/rgb.pam" -colors 12 -compress none BMP3:bmp_4bit.bmp
$IM "$tmp/rgb.pam" -colors 40 -compress none BMP3:bmp_8bit.bmp
$IM "$tmp/rgb.pam" -compress none BMP3:bmp_24bit.bmp
python3 - <<'PY'
import struct
def rows_flipped(name, out):
    # The same picture stored top row first (negative height).
    d = bytearray(open(name, 'rb').read())
    off = struct.unpack_from('<I', d, 10)[0]
    w, h = struct.unpack_from('<ii', d, 18)
    bits = struct.unpack_from('<H', d, 28)[0]
    row = ((w * bits + 31) // 32) * 4
    rows = [d[off + i * row: off + (i + 1) * row] for i in range(h)]
    d[off:off + row * h] = b''.join(reversed(rows))
    struct.pack_into('<i', d, 22, -h)
    open(out, 'wb').write(d)
rows_flipped('bmp_8bit.bmp', 'bmp_8bit_topdown.bmp')
rows_flipped('bmp_24bit.bmp', 'bmp_24bit_topdown.bmp')

def bmp(name, w, h, bits, rows):
    data = b''.join(rows)
    hdr = b'BM' + struct.pack('<IHHI', 54 + len(data), 0, 0, 54)
    hdr += struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, len(data), 3780, 3780, 0, 0)
    open(name, 'wb').write(hdr + data)
w, h = 7, 5
pix = lambda x, y: ((x * 37 + y * 11) % 256, (x * 13 + y * 53 + 40) % 256, (x * 7 * y + 90) % 256)
# 16-bit 5-5-5, bottom row first.
rows = []
for y in reversed(range(h)):
    r = b''
    for x in range(w):
        R, G, B = pix(x, y)
        r += struct.pack('<H', ((R >> 3) << 10) | ((G >> 3) << 5) | (B >> 3) | (0x8000 if x & 1 else 0))
    rows.append(r + b'\0' * (-len(r) % 4))
bmp('bmp_16bit_555.bmp', w, h, 16, rows)
# 32-bit, opaque: ImageMagick reads the fourth byte of a plain 32-bit BMP as padding.
rows = [b''.join(bytes([pix(x, y)[2], pix(x, y)[1], pix(x, y)[0], 255]) for x in range(w)) for y in reversed(range(h))]
bmp('bmp_32bit.bmp', w, h, 32, rows)
PY

# --- TGA ---------------------------------------------------------------------
$IM "$tmp/rgb.pam" -compress none tga:tga_type2.tga
$IM "$tmp/rgb.pam" -compress RLE tga:tga_type10.tga
$IM "$tmp/rgb.pam" -colors 12 -type Palette -compress none tga:tga_type1.tga
$IM "$tmp/rgb.pam" -colors 12 -type Palette -compress RLE tga:tga_type9.tga
$IM "$tmp/grey.pam" -type Grayscale -compress none tga:tga_type3.tga
$IM "$tmp/grey.pam" -type Grayscale -compress RLE tga:tga_type11.tga
$IM "$tmp/rgba.pam" -compress none tga:tga_type2_alpha.tga
python3 - <<'PY'
import struct
d = bytearray(open('tga_type2.tga', 'rb').read())
idlen, w, h, depth = d[0], *struct.unpack_from('<HH', d, 12), d[16]
off = 18 + idlen
row = w * depth // 8
rows = [d[off + i * row: off + (i + 1) * row] for i in range(h)]
top = bytearray(d)
top[off:off + row * h] = b''.join(reversed(rows))
top[17] |= 0x20
open('tga_type2_topdown.tga', 'wb').write(top)
# TGA 2.0: an extension area (attributes type 2) and the footer after the pixels.
end = off + row * h
ext = bytearray(495)
struct.pack_into('<H', ext, 0, 495)
ext[494] = 2
footer = struct.pack('<II', end, 0) + b'TRUEVISION-XFILE.\0'
open('tga_type2_footer.tga', 'wb').write(bytes(d[:end]) + bytes(ext) + footer)
# Every row stored right to left (descriptor bit 4).
bpp = depth // 8
right = bytearray(d)
for i in range(h):
    r = d[off + i * row: off + (i + 1) * row]
    right[off + i * row: off + (i + 1) * row] = b''.join(r[k:k + bpp] for k in reversed(range(0, row, bpp)))
right[17] |= 0x10
open('tga_type2_right.tga', 'wb').write(right)
# 16-bit grey and alpha, bottom row first: stored (type 3) and run-length
# coded (type 11: a raw packet of four pixels, then a one-pixel run for each
# of the other three).
ga = lambda x, y: ((x * 40 + y * 17) % 256, (x * 50 + 30) % 256)
head = lambda kind: struct.pack('<BBBHHBHHHHBB', 0, 0, kind, 0, 0, 0, 0, 0, w, h, 16, 8)
rows = [b''.join(bytes(ga(x, y)) for x in range(w)) for y in reversed(range(h))]
open('tga_type3_alpha.tga', 'wb').write(head(3) + b''.join(rows))
rle = b''.join(bytes([3]) + r[:8] + b''.join(bytes([0x80]) + r[2 * x:2 * x + 2] for x in range(4, w)) for r in rows)
open('tga_type11_alpha.tga', 'wb').write(head(11) + rle)
PY

# --- PNG ---------------------------------------------------------------------
$IM $NODATE "$tmp/rgba_binary.pam" -define png:color-type=3 png8:png_palette_trns.png
$IM $NODATE "$tmp/grey.pam" -define png:bit-depth=1 -define png:color-type=0 png:png_grey1.png
$IM $NODATE "$tmp/grey.pam" -define png:bit-depth=2 -define png:color-type=0 png:png_grey2.png
$IM $NODATE "$tmp/grey.pam" -define png:bit-depth=4 -define png:color-type=0 png:png_grey4.png
$IM $NODATE "$tmp/grey.pam" -depth 16 -define png:bit-depth=16 -define png:color-type=0 png:png_grey16.png
$IM $NODATE "$tmp/greya.pam" -define png:color-type=4 png:png_grey_alpha.png
$IM $NODATE "$tmp/rgba.pam" -depth 16 png64:png_rgba16.png
$IM "$tmp/rgb.pam" -define png:exclude-chunks=gAMA,sRGB,cHRM,bKGD,date,time png24:png_rgb_nogamma.png
$IM "$tmp/rgb.pam" -define png:exclude-chunks=sRGB,cHRM,bKGD,date,time -set gamma 1.0 png24:png_rgb_gamma1.png

# --- JPEG --------------------------------------------------------------------
$IM "$tmp/photo.pam" ppm:"$tmp/photo.ppm"
$IM "$tmp/photo.pam" -colorspace Gray pgm:"$tmp/photo.pgm"
$IM "$tmp/photo_big.pam" ppm:"$tmp/photo_big.ppm"
cjpeg -quality 90 "$tmp/photo.ppm" >jpeg_colour.jpg
cjpeg -quality 90 -grayscale "$tmp/photo.pgm" >jpeg_grey.jpg
# Four-component CMYK, stored inverted with an Adobe marker as ImageMagick writes it.
$IM jpeg_colour.jpg -colorspace CMYK -quality 90 jpeg_cmyk.jpg
cjpeg -quality 90 "$tmp/photo_big.ppm" >"$tmp/big.jpg"
# Cut in the middle of the entropy-coded data: no end-of-image marker.
head -c $(( $(stat -c %s "$tmp/big.jpg") * 2 / 3 )) "$tmp/big.jpg" >jpeg_truncated.jpg

# --- expected pixels ---------------------------------------------------------
for f in bmp_*.bmp tga_*.tga png_*.png jpeg_*.jpg; do
  # ImageMagick records a TGA's origin instead of turning the rows; -auto-orient turns them.
  $IM "$f" -auto-orient -depth 8 bgra:"${f%.*}.bgra" 2>/dev/null
done
# ImageMagick's own conversion of the inks to RGB.
$IM jpeg_cmyk.jpg -colorspace sRGB -depth 8 bgra:jpeg_cmyk.bgra
# ImageMagick 6 reads 16-bit grey TGAs as 5-5-5 colour, so the grey and
# alpha pictures are checked against the values they were made from.
python3 - <<'PY'
ga = lambda x, y: ((x * 40 + y * 17) % 256, (x * 50 + 30) % 256)
px = b''.join(bytes([ga(x, y)[0]] * 3 + [ga(x, y)[1]]) for y in range(5) for x in range(7))
for name in ('tga_type3_alpha.bgra', 'tga_type11_alpha.bgra'):
    open(name, 'wb').write(px)
PY
# libpng corrects a file gamma of 1.0 for a 2.2 display; ImageMagick keeps
# the stored values, so it applies the same correction itself (to the values
# as stored: "-set colorspace sRGB" keeps it from converting them back).
$IM png_rgb_gamma1.png -set colorspace sRGB -gamma 2.2 -depth 8 bgra:png_rgb_gamma1.bgra
# The 5-bit channels of a 16-bit BMP are widened by a shift of 3; ImageMagick
# widens them to the full 0..255 range, so take back its 5-bit values.
python3 - <<'PY'
d = bytearray(open('bmp_16bit_555.bgra', 'rb').read())
for i in range(len(d)):
    if i % 4 != 3:
        d[i] = (round(d[i] * 31 / 255)) << 3
open('bmp_16bit_555.bgra', 'wb').write(d)
PY
echo "fixtures written to $(pwd)"
