#!/usr/bin/env bash
# Detect Cameras as a user meets it: with the simulated camera's picture on
# the screen, Camera > Detect Cameras. The status line then says how many
# cameras were found, the camera plays again (the tool bar shows it, a
# snapshot is written from its next frame), the picture comes back in place
# of the black waiting area, no waiting box stays over it, and the close box
# ends the program with its normal exit code. The picture on the screen is
# compared only where the display shows the camera's frames before the
# command (a display whose drawing never shows them, as Wine's in a new
# user's home here, leaves the snapshot to tell that frames come).
#   detect_cameras.sh PROGRAM_FOLDER WATCHER_EXE
set -uo pipefail
source "$(dirname "$0")/journey_lib.sh"
journey_init detect_cameras "$1" "$2"
journey_prefix

# Snapshots go to a folder of the journey's.
pictures=$J_OUT/pictures
mkdir -p "$pictures"
journey_reg ImageDir REG_SZ "Z:${pictures//\//\\}"
found_text=$(awk -F'"' '/<CamerasFound /{ print $2; exit }' "$J_ROOT/measure/widgets/skin/Text.xml")
found_text=${found_text//%s/1}

# The program's top-level windows other than the main one that the X
# screen shows: class, title and X window, one a line.
on_screen() {
  local class title xwindow
  while IFS=$'\t' read -r class title _ _ _ _ _ _ _ xwindow _; do
    [[ $class == LensmarkMainFrame || $xwindow == 0 || -z $xwindow ]] && continue
    xwininfo -id "$xwindow" 2>/dev/null | grep -q 'Map State: IsViewable' && printf '%s\t%s\t%s\n' "$class" "$title" "$xwindow"
  done < <(journey_watch list)
}

# The middle of the picture as the view fits it under the tool bar: the
# view shows black there (and its waiting sign) until frames come.
picture_area=300x150+250+150
# picture_shown [SECONDS]: waits until that part shows the camera's
# picture (more than a few colours); prints how many colours it showed last.
picture_shown() {
  local colours=0
  for _ in $(seq 1 "${1:-$J_WINDOW_WAIT}"); do
    journey_running
    colours=$(journey_colours "$J_MAIN" "$picture_area")
    [[ $colours =~ ^[0-9]+$ ]] && (( colours > 16 )) && { echo "$colours"; return 0; }
    sleep 1
  done
  echo "$colours"
  return 1
}

journey_start
journey_main_window
journey_wait_picture
journey_await_camera playing || journey_abort "the camera did not play: $(journey_texts LensmarkMainFrame)"
on_display=1
if ! colours=$(picture_shown 40); then
  on_display=0
  journey_log "this display shows no camera picture ($colours colours in $picture_area): the screen is not compared"
fi
journey_shot "$J_MAIN" before
before=$(on_screen)
[[ -z $before ]] || journey_log "on the screen beside the main window before: $before"

journey_menu MCamera MCameraDetect
said=
for _ in $(seq 1 "$J_WINDOW_WAIT"); do
  said=$(journey_texts LensmarkMainFrame | awk -F'\t' -v t="$found_text" '$3 == t { print $3; exit }')
  [[ -n $said ]] && break
  sleep 1
done
[[ -n $said ]] || journey_fail "the status line does not say \"$found_text\": $(journey_texts LensmarkMainFrame | cut -f 3 | grep -v '^$' | tr '\n' '|')"
journey_await_camera playing 60 || journey_fail "after Detect Cameras the tool bar shows the camera $(journey_camera_state)"

# The waiting box goes: nothing but the main window (and what was there
# before) stays on the screen.
left=
for _ in $(seq 1 30); do
  left=$(comm -13 <(sort <<<"$before") <(on_screen | sort))
  [[ -z $left ]] && break
  sleep 1
done
journey_shot "$J_MAIN" after
[[ -z $left ]] || journey_fail "after Detect Cameras these stay over the picture: $left"

# The picture comes back: the next frame gives a snapshot. The key goes
# again every half minute without one: a key that reached no window of the
# program (the focus not yet back after the menu) is no camera without
# pictures.
snapshot=
for i in $(seq 0 "$J_WINDOW_WAIT"); do
  if (( i % 30 == 0 )); then
    journey_focus
    journey_key F12
  fi
  snapshot=$(find "$pictures" -type f | head -1)
  [[ -n $snapshot ]] && break
  sleep 1
done
[[ -n $snapshot ]] || journey_fail "no snapshot after Detect Cameras: the camera gives no pictures"
if (( on_display )); then
  colours=$(picture_shown) ||
    journey_fail "after Detect Cameras the picture stays black ($colours colours in $picture_area)"
fi
journey_shot "$J_MAIN" picture

journey_close
[[ $J_EXIT == 1 ]] || journey_fail "after Detect Cameras the program ended with $J_EXIT, not 1"
journey_finish
