#!/bin/bash
# Test videos for the strip's video entries, and ffmpeg's own reading of the
# frames a thumbnail should show. Usage: make_test_videos.sh <folder>
set -euo pipefail
out=$1
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
for seconds in 1.5 5; do
  ff -f lavfi -i "testsrc=size=160x120:rate=10:duration=$seconds" -c:v rawvideo -pix_fmt bgr24 "$out/raw_$seconds.avi"
  ff -f lavfi -i "testsrc=size=160x120:rate=10:duration=$seconds" -c:v mjpeg -q:v 2 "$out/mjpeg_$seconds.avi"
done
# ffmpeg's decoding of each video at the thumbnail time (the middle of a
# short video, one second into a long one) and at its start, which a
# thumbnail must not be.
for kind in raw mjpeg; do
  ff -ss 0.75 -i "$out/${kind}_1.5.avi" -frames:v 1 -pix_fmt bgr24 "$out/${kind}_1.5.thumb.bmp"
  ff -ss 1 -i "$out/${kind}_5.avi" -frames:v 1 -pix_fmt bgr24 "$out/${kind}_5.thumb.bmp"
  for seconds in 1.5 5; do
    ff -i "$out/${kind}_$seconds.avi" -frames:v 1 -pix_fmt bgr24 "$out/${kind}_$seconds.first.bmp"
  done
done
touch "$out/stamp"
