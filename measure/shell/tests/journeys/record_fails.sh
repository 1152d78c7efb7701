#!/usr/bin/env bash
# A recording that cannot start, to its end: the Videos folder the
# recording goes to cannot be written, the camera plays, the user presses
# Record. The error box says why; then the camera plays on (a snapshot is
# taken), the record button is back, no file is left, Stop (F11) stops
# the camera, and the close box ends the program with its normal exit code,
# neither hung nor killed.
#   record_fails.sh PROGRAM_FOLDER WATCHER_EXE
set -uo pipefail
source "$(dirname "$0")/journey_lib.sh"
journey_init record_fails "$1" "$2"
journey_prefix

# The user's Videos folder, unwritable: a folder without write permission,
# or, where permissions do not stop the user (root), a folder of the
# kernel's in which no file can be made.
videos_link=$(winepath -u 'C:\users' 2>/dev/null | tr -d '\r')/$(whoami)/Videos
[[ -d ${videos_link%/Videos} ]] || journey_abort "the prefix has no user folder at ${videos_link%/Videos}"
videos=$J_OUT/videos
mkdir -p "$videos"
chmod 555 "$videos"
if touch "$videos/probe" 2>/dev/null; then
  rm -f "$videos/probe"
  videos=/sys/kernel
fi
rm -rf "$videos_link"
ln -s "$videos" "$videos_link"
before=$(ls -A "$videos" | sort)

# Snapshots go to a folder of the journey's.
pictures=$J_OUT/pictures
mkdir -p "$pictures"
journey_reg ImageDir REG_SZ "Z:${pictures//\//\\}"

journey_start
journey_main_window
journey_wait_picture
journey_await_camera playing || journey_abort "the camera did not play: $(journey_texts LensmarkMainFrame)"
journey_shot "$J_MAIN" playing
# The tool bar's record button, as the skin places it.
journey_focus
journey_click 777 33
boxes=$(journey_boxes 120)
journey_log "error box: $boxes"
IFS=$'\t' read -r caption text <<<"$boxes"
[[ $text == *"did not start"* && $text == *"Access denied"* ]] ||
  journey_fail "the error box does not say that the recording could not start and why: '$text'"

# The camera plays on: the record button is back, and a snapshot, which
# the next frame serves, is written.
journey_await_camera playing 60 || journey_fail "after the failed recording the tool bar shows the camera $(journey_camera_state)"
journey_shot "$J_MAIN" after_box
journey_focus
journey_key F12
snapshot=
for _ in $(seq 1 "$J_WINDOW_WAIT"); do
  snapshot=$(find "$pictures" -type f | head -1)
  [[ -n $snapshot ]] && break
  sleep 1
done
[[ -n $snapshot ]] || journey_fail "no snapshot was written after the failed recording: the camera stands still"
[[ $(ls -A "$videos" | sort) == "$before" ]] || journey_fail "the failed recording left a file in $videos"

journey_focus
journey_key F11
journey_await_camera stopped 60 || journey_fail "F11 did not stop the camera after the failed recording"
boxes=$(journey_boxes 3)
[[ -z $boxes ]] || journey_fail "a box came on stopping: $boxes"
journey_close
[[ $J_EXIT == 1 ]] || journey_fail "after the failed recording the program ended with $J_EXIT, not 1"
journey_finish
