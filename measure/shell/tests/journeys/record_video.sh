#!/usr/bin/env bash
# A user records three seconds from the simulated camera: starts the
# program in a new prefix with the camera playing, stops it (F11), presses
# F2 (record, which plays the camera again), waits three seconds and
# presses F2 again (stop, which ends the recording). Each key waits until
# the view shows new pictures from the camera: on a slow machine the camera
# may still be starting when the window first shows, and F2 on a playing
# camera stops it instead of recording. The finished
# recording is offered for saving: the user names a file in the save
# dialog, the recording moves there and joins the image strip. No error box
# may come; the saved AVI is read by ffprobe, whose frame count must be
# within one of the frames the recorder says it wrote, which must hold a
# moving picture (its first and last frames differ), and which must play as
# long as its frames took to come: its duration against the span of the
# time stamps burned into its first and last frame, read back as digits.
# Then the file writer's server is unregistered and the user records again:
# the error box must name the file writer and say why it failed, not only
# its name.
#   record_video.sh PROGRAM_FOLDER WATCHER_EXE
set -uo pipefail
source "$(dirname "$0")/journey_lib.sh"
journey_init record_video "$1" "$2"
journey_prefix
# Uncompressed and compressed recordings both go through the file writer;
# the compressed one also through the MJPEG compressor.
journey_reg MovieFormat REG_DWORD 1
# The time stamp in a font the check renders its digits with, 36 pixels
# high, in magenta (red and blue are the same either way the colour word
# is read).
stamp_font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
stamp_colour=ff00ff
journey_reg Font REG_SZ "Z:${stamp_font//\//\\}"
journey_reg RecordTimerCl REG_DWORD $((0xff00ff))
journey_reg RecordTimerSize REG_DWORD 36
journey_reg ShowRecordTimer REG_DWORD 1

# A digest of the view's left part (the camera's picture, away from the
# turning wait sign in the middle), to tell new camera frames.
view_digest() {
  local X Y
  eval "$(xdotool getwindowgeometry --shell "$J_MAIN" | grep -E '^(X|Y)=')"
  import -window root -crop "360x460+$((X + 20))+$((Y + 60))" +repage rgb:- 2>/dev/null | md5sum
}
# journey_wait_picture is content with the window's own colours; the camera
# plays once the view shows new pictures from it. On a slow machine the
# program's window comes long before the camera's first frame, and F11
# pressed then stops nothing, so that F2 then stops the camera that started
# meanwhile instead of recording.
camera_playing() {
  local started=$SECONDS
  declare -A pictures=()
  while (( ${#pictures[@]} < ${1:-3} )); do
    pictures[$(view_digest)]=1
    (( SECONDS - started < J_WINDOW_WAIT )) || journey_abort "the view showed ${#pictures[@]} pictures in ${J_WINDOW_WAIT} s"
    sleep 0.2
  done
}
# F11 stops a camera that plays; its key comes before the next one.
stop_camera() {
  camera_playing
  journey_focus
  journey_key F11
  sleep 1
}

journey_start
journey_main_window
journey_wait_picture
camera_playing
journey_shot "$J_MAIN" before_recording
# The image strip's first place, empty before the recording.
strip_place() {
  local X Y
  eval "$(xdotool getwindowgeometry --shell "$J_MAIN" | grep -E '^(X|Y)=')"
  import -window root -crop "40x20+$((X + 568))+$((Y + 619))" +repage "$J_OUT/$1.png" 2>/dev/null
}
strip_place strip_before

stop_camera
journey_focus
journey_key F2
# Three seconds of recording, by the clock of whoever records, and at
# least a few new pictures from the camera, however slowly they come.
started=$SECONDS
camera_playing 5
(( SECONDS - started >= 3 )) || sleep $((3 - (SECONDS - started)))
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
sleep 2
journey_shot "$J_MAIN" after_recording
strip_place strip_after
differ=$(compare -metric AE "$J_OUT/strip_before.png" "$J_OUT/strip_after.png" null: 2>&1)
[[ ${differ%%.*} =~ ^[0-9]+$ ]] && (( ${differ%%.*} > 100 )) ||
  journey_fail "the saved recording did not join the image strip ($differ)"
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
# The view showed several new pictures while it recorded.
(( written >= 3 )) || journey_fail "only $written frames were recorded in three seconds"

# The picture moves: the first and the last frame differ.
ffmpeg -v error -y -i "$J_OUT/recording.avi" -vf 'select=eq(n\,0)' -frames:v 1 "$J_OUT/first.png" &&
  ffmpeg -v error -y -sseof -0.5 -i "$J_OUT/recording.avi" -update 1 "$J_OUT/last.png"
differ=$(compare -metric AE "$J_OUT/first.png" "$J_OUT/last.png" null: 2>&1)
[[ ${differ%%.*} =~ ^[0-9]+$ ]] && (( ${differ%%.*} > 0 )) ||
  journey_fail "the first and the last recorded frame are the same picture ($differ)"

# The time stamps burned into the first and the last frame read as digits
# (not blocks of colour), and the video plays as long as the frames took
# to come: from the first one's capture to the last one's, within 10 %.
if stamps=$(/usr/bin/python3 "$J_LIB_DIR/read_time_stamp.py" "$stamp_font" 36 "$stamp_colour" \
            "$J_OUT/first.png" "$J_OUT/last.png" 2>&1); then
  journey_log "time stamps of the first and the last frame: $(tr '\n' ' ' <<<"$stamps")"
  { read -r first_ms _; read -r last_ms _; } <<<"$stamps"
  (( last_ms < first_ms )) && last_ms=$((last_ms + 86400000))  # past midnight
  span_ms=$((last_ms - first_ms))
  duration=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration \
             -of default=noprint_wrappers=1:nokey=1 "$J_OUT/recording.avi" | tr -d '\r')
  journey_log "the video lasts $duration s; its frames were captured over $span_ms ms"
  if [[ ! $duration =~ ^[0-9.]+$ ]]; then
    journey_fail "ffprobe gives no duration: $duration"
  elif (( span_ms <= 0 )); then
    journey_fail "the first and the last frame carry the same time stamp"
  else
    duration_ms=$(awk -v d="$duration" 'BEGIN { printf "%d", d * 1000 }')
    (( duration_ms * 10 >= span_ms * 9 && duration_ms * 10 <= span_ms * 11 )) ||
      journey_fail "the video plays $duration_ms ms, its frames came over $span_ms ms"
  fi
else
  journey_fail "the burned time stamp does not read as a time: $stamps"
fi

# Recording without the file writer.
"$J_RUN" regsvr32 /u /s "Z:$J_BIN/filewriter.dll" >/dev/null 2>&1 || journey_abort "could not unregister filewriter.dll"
journey_start
journey_main_window
journey_wait_picture
stop_camera
journey_focus
journey_key F2
# The recording fails as it starts, on the window thread: its box, titled
# as every error box, comes before the program does anything else.
journey_dialog Error >/dev/null || journey_fail "no error box came after F2 (the program shows: $(journey_watch list))"
boxes=$(journey_boxes 5)
journey_log "error box: $boxes"
IFS=$'\t' read -r caption text <<<"$boxes"
[[ $text == *"File Writer"* && $text == *"not registered"* && $text == *filewriter.dll* ]] ||
  journey_fail "the error box does not say what failed and why: '$text'"
journey_close
[[ $J_EXIT == 1 ]] || journey_fail "after the failed recording the program ended with $J_EXIT, not 1"
journey_finish
