#!/usr/bin/env bash
# Reads the AVI files capture_tests left in its working folder with ffprobe
# and ffmpeg: a recording holds every frame it was given (the buffered ones
# the last 101, in capture order), regions give their own size, and a sound source without a
# compressor leaves one video stream.
set -uo pipefail
cd "$1" || exit 1
status=0
fail() { echo "FAILED: $*"; status=1; }

probe() {  # file -> "codec,width,height,frames"
  ffprobe -v error -select_streams v:0 -count_frames \
    -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 "$1"
}
expect() {  # file wanted
  local got
  got=$(probe "$1")
  [[ $got == "$2" ]] || fail "$1 is '$got', wanted '$2'"
}

expect buffered_raw.avi rawvideo,30,20,101
expect buffered_mjpeg.avi mjpeg,30,20,101
expect live.avi rawvideo,30,20,5
expect region_0.avi rawvideo,64,48,3
expect region_1.avi rawvideo,20,20,3
expect region_2.avi rawvideo,16,16,3
expect raw_mode.avi rawvideo,32,16,4

ffmpeg -v error -i buffered_raw.avi -f rawvideo -pix_fmt bgra buffered_raw.bgra -y || fail "buffered_raw.avi does not decode"
/usr/bin/python3 - buffered_raw.bgra <<'PY' || fail "buffered_raw.avi frame order"
import sys
data = open(sys.argv[1], 'rb').read()
size = 30 * 20 * 4
indices = [data[i * size] for i in range(len(data) // size)]
if indices != list(range(10, 111)):
    sys.exit(f'frame indices {indices}')
PY
errors=$(ffmpeg -v error -i buffered_mjpeg.avi -f framemd5 - 2>&1 >/dev/null)
[[ -z $errors ]] || fail "buffered_mjpeg.avi decodes with errors: $errors"

for f in sound_live.avi sound_buffered.avi sound_refused.avi; do
  streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$f" | tr '\n' ' ')
  [[ $streams == "video " ]] || fail "$f has streams '$streams'"
done
exit $status
