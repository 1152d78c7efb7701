#!/bin/bash
# Makes the ImageMagick reference pictures the effect tests compare with:
# a 13 x 7 picture (a width that is no multiple of 4) with varied colour and
# alpha, its negative (colour only) and its three single-channel versions.
set -euo pipefail
cd "$(dirname "$0")"
strip="-define png:exclude-chunks=date,time"
convert -size 13x7 xc:black -alpha set \
  -channel R -fx 'i/12' -channel G -fx 'j/6' -channel B -fx '(i*j%5)/4' \
  -channel A -fx '0.2+0.8*(i+j)/18' +channel $strip PNG32:input.png
convert input.png -channel RGB -negate +channel $strip PNG32:negative.png
convert input.png -channel GR -evaluate set 0 +channel $strip PNG32:split_blue.png
convert input.png -channel BR -evaluate set 0 +channel $strip PNG32:split_green.png
convert input.png -channel BG -evaluate set 0 +channel $strip PNG32:split_red.png
