#!/usr/bin/env bash
# A user records three seconds from the simulated camera: starts the
# program in a new prefix with the camera playing, stops it (F11), presses
# F2 (record, which plays the camera again), waits three seconds, and on
# until the file being written holds three frames (a loaded machine may
# deliver fewer in three seconds), and presses F2 again (stop, which ends
# the recording); the recorder must report at least the frames the file
# held. The finished recording
# is offered for saving: the user names a file in the save dialog, the
# recording moves there and joins the image strip. No error box may come;
# the saved AVI is read by ffprobe, whose frame count must be within one of
# the frames the recorder says it wrote, and which must hold a moving
# picture (its first and last frames differ) and which plays as long as its
# frames took to come. Then the file writer's
# server is unregistered and the user records again: the error box must
# name the file writer and say why it failed, not only its name.
#   record_video.sh PROGRAM_FOLDER WATCHER_EXE
set -uo pipefail
source "$(dirname "$0")/journey_lib.sh"
journey_init record_video "$1" "$2"
journey_prefix
# Uncompressed and compressed recordings both go through the file writer;
# the compressed one also through the MJPEG compressor.
journey_reg MovieFormat REG_DWORD 1
journey_start
journey_main_window
journey_wait_picture
journey_shot "$J_MAIN" before_recording
# The image strip's first place, empty before the recording.
strip_place() {
  local X Y
  eval "$(xdotool getwindowgeometry --shell "$J_MAIN" | grep -E '^(X|Y)=')"
  import -window root -crop "40x20+$((X + 568))+$((Y + 619))" +repage "$J_OUT/$1.png" 2>/dev/null
}
strip_place strip_before

# avi_frames FILE: the whole video frames (chunks ##db or ##dc) an AVI file
# holds so far. A file being written has its headers still blank (they are
# written at the end) and may end inside a chunk: its chunks are walked from
# the first written byte.
avi_frames() {
  python3 - "$1" <<'PY' 2>/dev/null || echo 0
import re, struct, sys
data = open(sys.argv[1], "rb").read()
frames = 0
def walk(pos, end):
    global frames
    while pos + 8 <= end:
        kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if kind == b"LIST":
            walk(pos + 12, min(end, pos + 8 + size))
        elif re.fullmatch(rb"[0-9]{2}d[bc]", kind):
            if pos + 8 + size > len(data):
                return
            frames += 1
        elif not re.fullmatch(rb"[0-9A-Za-z ]{4}", kind):
            return
        pos += 8 + size + (size & 1)
if data[:4] == b"RIFF":
    walk(12, len(data))
else:
    first = re.search(rb"[^\0]", data)
    if first:
        walk(first.start(), len(data))
print(frames)
PY
}

journey_await_camera playing || journey_abort "the camera did not play: $(journey_texts LensmarkMainFrame)"
journey_focus
journey_key F11
journey_await_camera stopped || journey_abort "F11 did not stop the camera"
touch "$J_OUT/before_recording"
journey_focus
journey_key F2
journey_await_camera recording || journey_abort "F2 did not start a recording"
# Three seconds of recording, by the clock of whoever records, and longer
# while the file being written holds fewer than three frames: a loaded
# machine may deliver fewer in that time (bounded, against a hang).
sleep 3
recording_file=
in_file=0
for _ in $(seq 1 "$J_WINDOW_WAIT"); do
  [[ -n $recording_file ]] ||
    recording_file=$(find -L "$WINEPREFIX"/drive_c/users/*/Videos/ -maxdepth 1 -name '*.avi' \
                       -newer "$J_OUT/before_recording" 2>/dev/null | head -1)
  [[ -n $recording_file ]] && in_file=$(avi_frames "$recording_file")
  (( in_file >= 3 )) && break
  journey_running
  sleep 1
done
journey_log "the file being recorded holds $in_file frames (${recording_file:-none found yet})"
(( in_file >= 3 )) || journey_fail "the recording's file got $in_file frames in $J_WINDOW_WAIT s"
journey_shot "$J_MAIN" recording
journey_focus
journey_key F2

# The finished recording is offered for saving, under a name of the user's.
mkdir -p "$J_OUT/files"
saved=$J_OUT/files/saved.avi
if dialog=$(journey_dialog "Save As" 120); then
  sleep 1
  journey_shot "$dialog" save_recording
  journey_focus "$dialog"
  journey_key alt+n
  journey_key ctrl+a
  journey_type "Z:${saved//\//\\}"
  journey_key Return
  journey_gone '*' "Save As" 60 || journey_fail "the save dialog did not take the file name"
  journey_unmapped "$dialog"
else
  journey_fail "the finished recording was not offered for saving; the program shows: $(journey_watch list)"
fi
boxes=$(journey_boxes 5)
[[ -z $boxes ]] || journey_fail "an error box came: $boxes"
# The strip shows the recording once the program has made its picture: it
# is looked at again until it does (longer on a loaded machine), for at most
# a minute.
strip_joined() {
  strip_place strip_after
  differ=$(compare -metric AE "$J_OUT/strip_before.png" "$J_OUT/strip_after.png" null: 2>&1)
  [[ ${differ%%.*} =~ ^[0-9]+$ ]] && (( ${differ%%.*} > 100 ))
}
for _ in $(seq 1 60); do
  strip_joined && break
  sleep 1
done
journey_shot "$J_MAIN" after_recording
strip_joined || journey_fail "the saved recording did not join the image strip ($differ)"
journey_close
[[ $J_EXIT == 1 ]] || journey_fail "the program ended with $J_EXIT, not 1"

# "Lensmark recorder: N frames written to PATH"
report=$(grep -a -o 'Lensmark recorder: [0-9]* frames written to [^"]*\.avi' "$J_OUT/program.log" | tail -1)
if [[ ! $report =~ ^Lensmark\ recorder:\ ([0-9]+)\ frames\ written\ to\ (.*\.avi)$ ]]; then
  journey_abort "the recorder reported no finished file (program.log: $(tail -c 2000 "$J_OUT/program.log"))"
fi
written=${BASH_REMATCH[1]}
file=$(journey_unix_path "${BASH_REMATCH[2]//\\\\/\\}")
journey_log "the recorder wrote $written frames to $file, saved as $saved"
[[ -f $saved ]] || journey_abort "no file at $saved"
[[ ! -e $file ]] || journey_fail "the recording was copied, not moved: $file is still there"
cp "$saved" "$J_OUT/recording.avi"

frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
         -of default=noprint_wrappers=1:nokey=1 "$J_OUT/recording.avi" | tr -d '\r')
journey_log "ffprobe reads $frames frames"
if [[ ! $frames =~ ^[0-9]+$ ]]; then
  journey_fail "ffprobe could not read the video: $frames"
elif (( frames < written - 1 || frames > written + 1 )); then
  journey_fail "the file holds $frames frames, the recorder reported $written"
fi
# The file held three frames or more before the recording was stopped.
(( written >= in_file )) ||
  journey_fail "the recorder reports $written frames, the file held $in_file while it recorded"

# The video plays as long as its frames took to come: its duration against
# the span of the capture times the recorder burned into its first and last
# frame (HH:MM:SS:mmm, the wall clock, not the clock the file's frame times
# come from), within a tenth.
stamp_ms() {
  local h m s ms
  IFS=: read -r h m s ms <<<"$1"
  echo $(( ((10#$h * 60 + 10#$m) * 60 + 10#$s) * 1000 + 10#$ms ))
}
captured=$(grep -a -o 'Lensmark recorder: frames captured from [0-9:]* to [0-9:]*' "$J_OUT/program.log" | tail -1)
duration=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration \
           -of default=noprint_wrappers=1:nokey=1 "$J_OUT/recording.avi" | tr -d '\r')
stamp='([0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3})'
first= last=
[[ $captured =~ from\ $stamp\ to\ $stamp$ ]] && first=${BASH_REMATCH[1]} last=${BASH_REMATCH[2]}
if [[ -z $first ]]; then
  journey_fail "the recorder did not say when its frames were captured: '$captured'"
elif [[ ! $duration =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
  journey_fail "ffprobe gives the video no duration: '$duration'"
else
  span_ms=$(( $(stamp_ms "$last") - $(stamp_ms "$first") ))
  (( span_ms < 0 )) && span_ms=$((span_ms + 86400000))  # over midnight
  duration_ms=$(awk -v d="$duration" 'BEGIN { printf "%d", d * 1000 + 0.5 }')
  journey_log "the video lasts $duration_ms ms; its frames were captured over $span_ms ms ($first to $last)"
  if (( span_ms <= 0 )); then
    journey_fail "the first and the last frame were captured at the same time"
  elif (( duration_ms * 10 < span_ms * 9 || duration_ms * 10 > span_ms * 11 )); then
    journey_fail "the video plays $duration_ms ms, its frames came over $span_ms ms"
  fi
fi

# The picture moves: the first and the last frame differ.
ffmpeg -v error -y -i "$J_OUT/recording.avi" -vf 'select=eq(n\,0)' -frames:v 1 "$J_OUT/first.png" &&
  ffmpeg -v error -y -sseof -0.5 -i "$J_OUT/recording.avi" -update 1 "$J_OUT/last.png"
differ=$(compare -metric AE "$J_OUT/first.png" "$J_OUT/last.png" null: 2>&1)
[[ ${differ%%.*} =~ ^[0-9]+$ ]] && (( ${differ%%.*} > 0 )) ||
  journey_fail "the first and the last recorded frame are the same picture ($differ)"

# Recording without the file writer.
"$J_RUN" regsvr32 /u /s "Z:$J_BIN/filewriter.dll" >/dev/null 2>&1 || journey_abort "could not unregister filewriter.dll"
journey_start
journey_main_window
journey_wait_picture
journey_await_camera playing || journey_abort "the camera did not play again"
journey_focus
journey_key F11
journey_await_camera stopped || journey_abort "F11 did not stop the camera"
journey_focus
journey_key F2
boxes=$(journey_boxes 120)
journey_log "error box: $boxes"
IFS=$'\t' read -r caption text <<<"$boxes"
[[ $text == *"File Writer"* && $text == *"not registered"* && $text == *filewriter.dll* ]] ||
  journey_fail "the error box does not say what failed and why: '$text'"
journey_close
[[ $J_EXIT == 1 ]] || journey_fail "after the failed recording the program ended with $J_EXIT, not 1"
journey_finish
