#!/usr/bin/env bash
# Sub-sampling as a user chooses it: with the simulated 1280 x 1024 camera
# playing, Stop, the tool bar's Camera settings, the sub-sampling stepped to
# an entry, OK, Play. A snapshot then has the size that entry names (the
# camera settings dialog, opened again, says so beside the largest) and is
# no more colourful than the full picture's (no blocks of false colour),
# and the capture option below the picture names the same entry.
#   subsample.sh PROGRAM_FOLDER WATCHER_EXE
set -uo pipefail
source "$(dirname "$0")/journey_lib.sh"
journey_init subsample "$1" "$2"
journey_prefix

# Places as the program's skin lays them out: the tool bar's camera
# settings, play and stop buttons on the main frame; the dialog's
# sub-sampling list (control 101), its step button and OK.
settings_button=(705 33)
step_button=(297 23)
ok_button=(268 276)
# Snapshots go to a folder of the journey's.
pictures=$J_OUT/pictures
mkdir -p "$pictures"
journey_reg ImageDir REG_SZ "Z:${pictures//\//\\}"

title=$(awk -F'"' '/<CameraSettingsTitle /{ print $2; exit }' "$J_ROOT/measure/widgets/skin/Text.xml")

# open_settings: the tool bar's Camera settings; prints the dialog's X window.
open_settings() {
  journey_click "${settings_button[@]}"
  journey_dialog "$title" 60
}
# The texts of the shown dialog's controls: id TAB text lines.
dialog_texts() { journey_texts '#32770' | awk -F'\t' '{ print $2 "\t" $3 }'; }
# bmp_whole FILE: the BMP file is as long as its header says.
bmp_whole() {
  local declared
  declared=$(od -An -tu4 -j2 -N4 "$1" 2>/dev/null | tr -d ' ')
  [[ $declared =~ ^[0-9]+$ ]] && (( declared > 54 && $(stat -c %s "$1" 2>/dev/null || echo 0) >= declared ))
}
# snapshot NAME: F12, and the picture the camera's next frame gives as
# NAME.bmp; prints its size and how colourful it is (mean saturation).
snapshot() {
  local file=
  find "$pictures" -type f -delete
  journey_focus
  journey_key F12
  for _ in $(seq 1 "$J_WINDOW_WAIT"); do
    file=$(find "$pictures" -type f | head -1)
    [[ -n $file ]] && break
    sleep 1
  done
  [[ -n $file ]] || return 1
  # The file appears before the program has written all of it: it is
  # whole once it is as long as its header says (a loaded machine takes
  # longer), for at most a minute; else there is no snapshot.
  local _
  for _ in $(seq 1 120); do
    bmp_whole "$file" && break
    sleep 0.5
  done
  bmp_whole "$file" || return 1
  cp "$file" "$J_OUT/$1.bmp"
  identify -format '%wx%h ' "$J_OUT/$1.bmp" 2>/dev/null
  convert "$J_OUT/$1.bmp" -colorspace HSL -channel G -separate +channel -format '%[fx:mean]\n' info: 2>/dev/null
}

journey_start
journey_main_window
journey_wait_picture
journey_await_camera playing || journey_abort "the camera did not play: $(journey_texts LensmarkMainFrame)"
read -r full_size full < <(snapshot full) || journey_abort "no snapshot of the full picture"
journey_log "the full picture: $full_size, saturation $full"
[[ $full_size == 1280x1024 ]] || journey_fail "the full picture is $full_size"

# steps ENTRY WIDTH HEIGHT: a row of the table.
while read -r steps entry width height; do
  journey_focus
  journey_key F11
  journey_await_camera stopped 60 || journey_abort "F11 did not stop the camera"
  dialog=$(open_settings) || journey_abort "the tool bar's camera settings did not open \"$title\""
  sleep 1
  for _ in $(seq 1 "$steps"); do journey_click "${step_button[@]}" "$dialog"; done
  chosen=$(dialog_texts | awk -F'\t' '$1 == 101 { print $2; exit }')
  journey_shot "$dialog" "settings-$entry"
  [[ $chosen == "$entry" ]] || journey_fail "stepped $steps times, the sub-sampling reads '$chosen', not $entry"
  journey_click "${ok_button[@]}" "$dialog"
  journey_gone '*' "$title" 60 || journey_fail "the camera settings did not close on OK"
  journey_focus
  journey_key F9
  journey_await_camera playing 60 || journey_abort "F9 did not play the camera with $entry"
  read -r size colour < <(snapshot "picture-$entry") || journey_abort "no snapshot with $entry"
  journey_log "$entry: $size, saturation $colour"
  [[ $size == "${width}x$height" ]] || journey_fail "with $entry the picture is $size, not ${width}x$height"
  # Blocks of false colour: far more colourful than the full picture.
  awk -v a="$colour" -v b="$full" 'BEGIN { exit !(a <= b * 1.5 + 0.05) }' ||
    journey_fail "with $entry the picture is far more colourful ($colour) than the full one ($full)"
  dialog=$(open_settings) || journey_abort "the camera settings did not open again"
  sleep 1
  said=$(dialog_texts | awk -F'\t' '$1 == 111 { print $2; exit }')
  shown=$(dialog_texts | awk -F'\t' '$1 == 101 { print $2; exit }')
  journey_shot "$dialog" "size-$entry"
  [[ $said == "$width x $height (1280 x 1024)" ]] ||
    journey_fail "with $entry the camera settings give the size '$said', not $width x $height"
  [[ $shown == "$entry" ]] || journey_fail "opened again, the sub-sampling reads '$shown', not $entry"
  journey_dismiss "$dialog" "$title"
  # The camera panel's option list (a combo box, control 4), when shown.
  option=$(journey_texts LensmarkMainFrame | awk -F'\t' 'tolower($1) ~ /combo/ && $2 == 4 { print $3; exit }')
  journey_log "the capture option below the picture: '${option:-not shown}'"
  [[ -z $option || $option == "$entry" ]] ||
    journey_fail "the capture option below the picture reads '$option', the dialog $entry"
done <<'EOF'
2 1:4 320 256
EOF

journey_close
[[ $J_EXIT == 1 ]] || journey_fail "the program ended with $J_EXIT, not 1"
journey_finish
