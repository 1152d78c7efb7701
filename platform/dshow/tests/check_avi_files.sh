#!/usr/bin/env bash
# Reads the AVI files dshow_tests left in its working folder with ffprobe
# and ffmpeg: the uncompressed file holds every frame of the test source,
# in order and exact; the MJPEG files decode without an error, stay close
# to the source frames (PSNR), and are larger at the higher quality.
set -uo pipefail
cd "$1" || exit 1
status=0
frames=12
fail() { echo "FAILED: $*"; status=1; }

probe() {  # file -> "codec width height frames"
  ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 "$1" | tr ',' ' '
}

read -r codec width height count <<<"$(probe raw.avi)"
[[ $codec == rawvideo && $width == 320 && $height == 240 && $count == "$frames" ]] \
  || fail "raw.avi is '$codec $width x $height, $count frames'"
ffmpeg -v error -i raw.avi -f rawvideo -pix_fmt bgr24 raw.decoded.bgr24 -y || fail "raw.avi does not decode"
python3 - raw.decoded.bgr24 source_frames.bgr24 "$frames" <<'PY' || fail "raw.avi frames"
import sys
got, want, n = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read(), int(sys.argv[3])
size = 320 * 240 * 3
indices = [got[i * size + 2] for i in range(len(got) // size)]
if indices != list(range(n)):
    sys.exit(f'frame indices {indices}')
if got != want:
    sys.exit('pixels differ from the source frames')
PY

for q in 100 60; do
  file=mjpeg_q$q.avi
  read -r codec width height count <<<"$(probe $file)"
  [[ $codec == mjpeg && $width == 320 && $height == 240 && $count == "$frames" ]] \
    || fail "$file is '$codec $width x $height, $count frames'"
  errors=$(ffmpeg -v error -i "$file" -f framemd5 - 2>&1 >/dev/null)
  [[ -z $errors ]] || fail "$file decodes with errors: $errors"
  psnr=$(ffmpeg -v info -i "$file" -f rawvideo -pix_fmt bgr24 -video_size 320x240 -i source_frames.bgr24 \
           -lavfi "[0:v]format=bgr24[a];[1:v]format=bgr24[b];[a][b]psnr" -f null - 2>&1 \
         | sed -n 's/.*PSNR .*average:\([0-9.inf]*\).*/\1/p' | tail -n1)
  bound=38
  [[ $q == 100 ]] && bound=42
  echo "$file: PSNR average $psnr dB (bound $bound)"
  python3 -c "import sys; sys.exit(0 if float('$psnr' or 0) > $bound else 1)" || fail "$file PSNR $psnr <= $bound"
done
(( $(stat -c %s mjpeg_q100.avi) > $(stat -c %s mjpeg_q60.avi) )) || fail "quality 1.0 is not larger than 0.6"
exit $status
