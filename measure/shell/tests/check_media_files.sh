#!/usr/bin/env bash
# The files the frame writes, as outside tools read them: the snapshots
# (`file`, ImageMagick) and the video of a burned slide show (`ffprobe`,
# `ffmpeg`). Runs the two frame tests with a folder of its own for copies.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
LENSMARK_MEDIA_OUT="Z:$work" "$root/scripts/wine-run" "$1" \
  --gtest_filter='FrameMediaTest.BurnedStripWritesTheVideoAndShowsItsFolder:FrameMediaTest.SnapshotFilesFollowFormatGreyFixedNamesAndSelection' \
  >/dev/null
cd "$work"
fail=0
check() {  # what, value, extended regex it must match
  if ! grep -Eq "$3" <<<"$2"; then echo "$1: '$2' does not match '$3'" >&2; fail=1; fi
}
measure() {  # file, ImageMagick fx expression over the whole picture
  convert "$1" -format "%[fx:$2]" info:
}
# Largest difference between a pixel's channels: 0 for grey.
colourfulness() {
  convert "$1" -fx 'abs(r-g)+abs(g-b)' -format '%[fx:maxima]' info:
}

# Snapshots: the format the setting asked for, the camera's size, colour or
# grey, and upright although the camera delivers its bottom row first (the
# picture's top row is red).
check "bmp" "$(file -b colour.bmp)" '^PC bitmap.* 64 x -?48 x (24|32)'
check "jpeg" "$(file -b colour.jpg)" '^JPEG image data.*64x48'
check "png" "$(file -b colour.png)" '^PNG image data, 64 x 48'
check "other format" "$(file -b other.png)" '^PNG image data, 64 x 48'
for f in colour.bmp colour.jpg colour.png grey.bmp grey.jpg grey.png; do
  check "$f size" "$(identify -format '%w %h' "$f")" '^64 48$'
  # The top row: red, or in grey its brightness (76).
  top=$(convert "$f" -crop 64x1+0+0 +repage -format '%[fx:mean.r*255] %[fx:mean.g*255]' info:)
  case $f in
    colour.*) check "$f top row" "$(awk '{print ($1 > 200 && $2 < 40) ? "red" : "not red: " $0}' <<<"$top")" '^red$' ;;
    grey.*) check "$f top row" "$(awk '{print ($1 > 66 && $1 < 86) ? "red in grey" : "not: " $0}' <<<"$top")" '^red in grey$' ;;
  esac
done
for f in grey.bmp grey.jpg grey.png; do
  check "$f grey" "$(identify -format '%[type]' "$f")" '^Grayscale$'
  check "$f channels" "$(colourfulness "$f")" '^0$'
done
for f in colour.bmp colour.jpg colour.png; do
  check "$f colour" "$(colourfulness "$f")" '^(0\.[1-9]|1)'
done
# The selection's snapshot is ImageMagick's cut of the full one.
check "selection" "$(identify -format '%w %h' part.png)" '^32 24$'
if ! convert full.png -crop 32x24+10+5 +repage png:- | compare -metric AE - part.png null: 2>/dev/null; then
  echo "selection: the cut snapshot differs from the full one's part at 10,5" >&2
  fail=1
fi

# The burned show: 3 pictures (red, green, blue), 300 ms transitions at 30
# frames a second (10 frames of 33 ms each) and 800 ms a picture. Each
# transition's frames, then the picture; the last picture is handed over
# once more where its time ends, and the recorder writes that closing frame
# at stop, so the file ends on the last picture twice. The multiplexer lays
# the frames one after another; the recorder stamps the file with the rate
# they came at, so it plays as long as the show ran: at least its 3.3 s
# (a busy machine may have run it longer), never the 1.1 s that 34 frames
# last at 30 a second.
frames=$(ffprobe -v error -select_streams v -show_frames -show_entries frame=pts -of csv=p=0 burned.avi)
check "frame count" "$(wc -l <<<"$frames")" '^34$'
check "frames in order" "$(paste -sd' ' <<<"$frames")" "^$(seq -s' ' 0 33)$"
base=$(ffprobe -v error -select_streams v -show_entries stream=time_base -of csv=p=0 burned.avi)
check "playing time" "$(awk -F/ -v n=34 '$2 > 0 { t = n * $1 / $2; print (t >= 3.0 ? "show length" : t " s") }' <<<"$base")" '^show length$'
mkdir frames
ffmpeg -v error -i burned.avi -start_number 0 frames/%02d.png
share() {  # frame, channel (r, g or b): its mean, 0..100
  convert "frames/$(printf %02d "$1").png" -format "%[fx:int(mean.$2*100+0.5)]" info:
}
check "first frame" "$(share 0 r) $(share 0 g) $(share 0 b)" '^0 0 0$'
channels=(r g b)
for slide in 0 1 2; do
  c=${channels[$slide]}
  first=$((slide * 11))
  still=$((first + 10))
  check "picture $slide" "$(share $still $c)" '^(9[5-9]|100)$'
  # The wipe brings the picture in step by step, never back.
  last=-1
  for ((f = first; f < still; ++f)); do
    now=$(share $f $c)
    if ((now + 2 < last)); then echo "transition to picture $slide: frame $f has $now% after $last%" >&2; fail=1; fi
    last=$now
  done
  if ((slide > 0)); then
    check "transition to $slide leaves" "$(share $((first + 9)) ${channels[$((slide - 1))]})" '^([0-9]|1[0-9])$'
  fi
done
check "closing frame" "$(share 33 b)" '^(9[5-9]|100)$'
exit $fail
