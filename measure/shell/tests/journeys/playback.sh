#!/usr/bin/env bash
# A user plays back a recording: with the simulated camera playing, stops it
# (F11), records about five seconds (F2, then F2 again) and saves the
# recording under a name of theirs; opens that AVI through File > Open and
# plays it with F9. The zoom panel under the picture shows the video's
# play and pause and its position bar, which moves while it plays, and the
# camera stays stopped. (The picture itself is drawn by Direct3D, which the X
# screen of these journeys does not show: the frames and the rate line over
# them are the frame tests' to see.) No error box may come, and the program
# closes normally afterwards.
#   playback.sh PROGRAM_FOLDER WATCHER_EXE
set -uo pipefail
source "$(dirname "$0")/journey_lib.sh"
journey_init playback "$1" "$2"
journey_prefix
journey_start
journey_main_window
journey_wait_picture

# save_as TITLE FILE: names the file in the file dialog of that title.
save_as() {
  local dialog
  dialog=$(journey_dialog "$1" 120) || journey_abort "no '$1' dialog; the program shows: $(journey_watch list)"
  sleep 1
  journey_focus "$dialog"
  journey_key alt+n
  journey_key ctrl+a
  journey_type "Z:${2//\//\\}"
  journey_key Return
  journey_gone '*' "$1" 60 || journey_abort "the '$1' dialog did not take the file name"
  journey_unmapped "$dialog"
}
# crop NAME WxH+X+Y: that part of the main window, in $J_OUT/NAME.png.
crop() {
  local X Y
  eval "$(xdotool getwindowgeometry --shell "$J_MAIN" | grep -E '^(X|Y)=')"
  [[ $2 =~ ^([0-9]+x[0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || journey_abort "crop: '$2'"
  import -window root -crop "${BASH_REMATCH[1]}+$((X + BASH_REMATCH[2]))+$((Y + BASH_REMATCH[3]))" +repage \
    "$J_OUT/$1.png" 2>/dev/null
}
# The zoom panel's row under the picture where a video's position bar is.
panel=560x40+0+615
# differs A B: whether two crops differ in more than a few pixels.
differs() {
  local differ
  differ=$(compare -metric AE "$J_OUT/$1.png" "$J_OUT/$2.png" null: 2>&1)
  [[ ${differ%%.*} =~ ^[0-9]+$ ]] && (( ${differ%%.*} > 10 ))
}

journey_await_camera playing || journey_abort "the camera did not play: $(journey_texts LensmarkMainFrame)"
journey_record 5
mkdir -p "$J_OUT/files"
video=$J_OUT/files/played.avi
save_as "Save As" "$video"
# The recording moves there after the dialog (bounded, for a loaded machine).
for _ in $(seq 1 "$J_WINDOW_WAIT"); do
  [[ -s $video ]] && break
  journey_running
  sleep 1
done
[[ -s $video ]] || journey_abort "the recording was not saved at $video"
journey_log "recorded $(stat -c %s "$video") bytes into $video"

journey_menu MFile MFileOpen
save_as "Open" "$video"
sleep 2
journey_shot "$J_MAIN" opened
journey_await_camera stopped || journey_fail "the camera plays with the video opened"

journey_focus
journey_key F9
# Looked at once a second while it plays, until the panel shows the
# video's play and pause buttons (their texts; shown for a video alone) and
# its position bar has moved twice (bounded, for a loaded machine). A loaded
# machine may look only once or twice in the video's five seconds: a look
# that finds the bar where it was plays the video again (F9 on a video that
# has ended starts it over; on one that plays it goes on), so that the
# verdict does not follow how fast the machine looks.
buttons= moved=0
crop panel-0 "$panel"
for n in $(seq 1 60); do
  sleep 1
  journey_running
  [[ -n $buttons ]] || buttons=$(journey_texts LensmarkMainFrame |
    awk -F'\t' '$2 == 8 && $3 != "" { play = $3 } $2 == 9 && $3 != "" { pause = $3 }
                END { if (play != "" && pause != "") print play " " pause }')
  crop "panel-$n" "$panel"
  if differs "panel-$((n - 1))" "panel-$n"; then
    moved=$((moved + 1))
  else
    journey_focus
    journey_key F9
  fi
  [[ -n $buttons ]] && (( moved >= 2 )) && break
done
journey_shot "$J_MAIN" playing
journey_texts LensmarkMainFrame >"$J_OUT/texts-playing.txt"
journey_log "the zoom panel's video buttons: '${buttons}'; its bar moved $moved times while the video played"
[[ -n $buttons ]] || journey_fail "the zoom panel shows no play and pause for the video"
(( moved >= 2 )) || journey_fail "the position bar did not move while the video played"
[[ $(journey_camera_state) == stopped ]] || journey_fail "Play started the camera, not the video"
boxes=$(journey_boxes 1)
[[ -z $boxes ]] || journey_fail "an error box came: $boxes"
journey_close
[[ $J_EXIT == 1 ]] || journey_fail "the program ended with $J_EXIT, not 1"
journey_finish
