#!/usr/bin/env bash
# A user keeps the program open and working for a few minutes: the camera
# plays, snapshots are taken (F12), a recording is made and saved, dialogs
# are opened and closed, in rounds. The first round makes everything that is
# made once; the resident set after the first minute is the baseline. After
# the later rounds the resident set may exceed it by no more than the ring
# of frames the program may still hold: what it gives back when the camera
# stops, measured at the start, and never less than one frame of the
# camera's picture (the recorder's). More is a leak. Memory, not time, is
# judged.
#   soak.sh PROGRAM_FOLDER WATCHER_EXE
set -uo pipefail
source "$(dirname "$0")/journey_lib.sh"
journey_init soak "$1" "$2"
# By hand, SOAK_STEPS names the parts of a round (to tell which one grows).
ROUNDS=${SOAK_ROUNDS:-3}
SNAPSHOTS=${SOAK_SNAPSHOTS:-10}
STEPS=" ${SOAK_STEPS:-snapshots dialogs recording} "
journey_prefix
# A saved recording stays out of the image strip: joined, it would be the
# picture in view, and F9 would play it instead of the camera.
journey_reg AddVideo REG_DWORD 0
journey_start
journey_main_window
journey_wait_picture
journey_await_camera playing || journey_abort "the camera did not play: $(journey_texts LensmarkMainFrame)"
started=$SECONDS

# The program's own process: Wine names it after the executable.
program_pid() {
  local process
  for process in $(pgrep -x 'Lensmark.exe'); do
    tr '\0' '\n' <"/proc/$process/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && { echo "$process"; return; }
  done
}
pid=$(program_pid)
[[ -n $pid ]] || journey_abort "the program's process was not found"
resident() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }

# The X windows the program shows, one a line.
shown_windows() {
  local windows line fields
  journey_ask windows list
  while IFS= read -r line; do
    journey_fields fields "$line"
    [[ ${fields[6]:-} == shown && -n ${fields[9]:-} && ${fields[9]} != 0 ]] && echo "${fields[9]} ${fields[1]:-}"
  done <<<"$windows"
}

# open_and_close POPUP ITEM: the dialog the menu item opens, closed again.
open_and_close() {
  local before window= title= end
  before=$(shown_windows)
  journey_menu "$1" "$2"
  end=$((SECONDS + 60))
  while [[ -z $window ]] && (( SECONDS < end )); do
    while read -r id name; do
      grep -q "^$id " <<<"$before" || { window=$id title=$name; break; }
    done < <(shown_windows)
    [[ -n $window ]] || sleep 0.5
  done
  [[ -n $window ]] || { journey_fail "$1 > $2 opened no dialog"; return; }
  journey_dismiss "$window" "$title" || journey_abort "\"$title\" ($1 > $2) did not close"
}

mkdir -p "$J_OUT/files"
one_round() {
  local n=$1 i dialog
  [[ $STEPS == *" snapshots "* ]] && for i in $(seq "$SNAPSHOTS"); do
    journey_focus
    journey_key F12
    sleep 1
  done
  [[ $STEPS == *" dialogs "* ]] && for dialog in "MTool MToolOptions" "MTool MToolSnapOptions" "MHelp MAbout" "MImageProcessing MDotFilter"; do
    open_and_close $dialog
  done
  if [[ $STEPS != *" recording "* ]]; then
    journey_log "round $n done: resident $(resident) kB"
    return
  fi
  journey_record 3
  if dialog=$(journey_dialog "Save As" 120); then
    sleep 1
    journey_focus "$dialog"
    journey_key alt+n
    journey_key ctrl+a
    local saved=$J_OUT/files/round$n.avi
    journey_type "Z:${saved//\//\\}"
    journey_key Return
    journey_gone '*' "Save As" 60 || journey_fail "the save dialog did not take the file name"
    journey_unmapped "$dialog"
  else
    journey_fail "the recording of round $n was not offered for saving"
  fi
  # The program may still be busy with the saved file: a key it did not
  # take is pressed again.
  local attempt
  for attempt in 1 2 3; do
    journey_focus
    journey_key F9
    journey_await_camera playing 30 && break
  done
  [[ $(journey_camera_state) == playing ]] || journey_abort "F9 did not play the camera again"
  journey_log "round $n done: resident $(resident) kB"
}

# The ring: what the program gives back when the camera stops.
playing=$(resident)
journey_focus
journey_key F11
journey_await_camera stopped || journey_abort "F11 did not stop the camera"
sleep 3
stopped=$(resident)
journey_focus
journey_key F9
journey_await_camera playing 30 || journey_abort "F9 did not play the camera again"
journey_log "resident playing $playing kB, stopped $stopped kB"

one_round 1
# The rest of the first minute, playing.
while (( SECONDS < started + 60 )); do
  journey_running
  sleep 1
done
baseline=$(resident)
cat "/proc/$pid/smaps" >"$J_OUT/baseline.smaps" 2>/dev/null
journey_log "after the first minute: resident $baseline kB"
for n in $(seq 2 "$ROUNDS"); do one_round "$n"; done
sleep 20
final=$(resident)
cat "/proc/$pid/smaps" >"$J_OUT/end.smaps" 2>/dev/null

# One frame of the camera's picture, as a snapshot holds it.
size=
snapshot=$(find -L "$HOME" -type f \( -iname '*.bmp' -o -iname '*.jpg' -o -iname '*.png' -o -iname '*.tif' \) \
             2>/dev/null | head -1)
[[ -n $snapshot ]] && size=$(identify -format '%w %h' "$snapshot[0]" 2>/dev/null)
[[ -n $snapshot ]] || journey_fail "no snapshot was written"
read -r width height <<<"${size:-1280 1024}"
frame=$((width * height * 4 / 1024))
ring=$((playing - stopped))
(( ring > frame )) || ring=$frame
journey_log "resident after the first minute $baseline kB, at the end $final kB; ring $ring kB" \
            "(a ${width}x$height frame $frame kB)"
if [[ ! $baseline =~ ^[0-9]+$ || ! $final =~ ^[0-9]+$ || ! $playing =~ ^[0-9]+$ || ! $stopped =~ ^[0-9]+$ ]]; then
  journey_fail "the resident set could not be read ($baseline, $final, $playing, $stopped)"
elif (( final - baseline > ring )); then
  journey_fail "the program grew by $((final - baseline)) kB after its first minute, more than its ring of $ring kB"
  journey_log "what grew:"
  python3 "$J_ROOT/tools/startup/startup_tables.py" --growth "$J_OUT/baseline.smaps" "$J_OUT/end.smaps" "$J_BIN"
fi
boxes=$(journey_boxes 2)
[[ -z $boxes ]] || journey_fail "an error box came: $boxes"
journey_close
[[ $J_EXIT == 1 ]] || journey_fail "the program ended with $J_EXIT, not 1"
journey_finish
