#!/usr/bin/env bash
# A user looks through the program: the main window with the camera
# playing, then every dialog its menus open, each chosen from the menu with
# the keyboard, photographed and closed with Escape. The screenshots stay
# as artefacts (main.png, NN-POPUP-ITEM.png). Every listed item must bring
# up a window, and the program must still close normally afterwards.
#   dialog_screens.sh PROGRAM_FOLDER WATCHER_EXE
set -uo pipefail
source "$(dirname "$0")/journey_lib.sh"
journey_init dialog_screens "$1" "$2"
journey_prefix
journey_start
journey_main_window
journey_wait_picture
journey_shot "$J_MAIN" main

# The menu items that open a dialog (the skin's text keys of the program's
# menu, popup then item).
items=(
  "MFile MFileOpen"
  "MCamera MCameraSettings"
  "MCamera MMonitor"
  "MImageProcessing MDotFilter"
  "MImageProcessing MImageDetectBlack"
  "MMeasure MMeasureLoadRuler"
  "MMeasure MMeasureExtra"
  "MTool MToolSnapOptions"
  "MTool MToolAudioOptions"
  "MTool MToolMovieOptions"
  "MTool MToolBackground"
  "MTool MToolOptions"
  "MHelp MAbout"
)
n=0
for entry in "${items[@]}"; do
  read -r popup item <<<"$entry"
  n=$((n + 1))
  name=$(printf '%02d-%s-%s' "$n" "$popup" "$item")
  before=$(journey_windows)
  journey_menu "$popup" "$item"
  if ! dialog=$(journey_new_window "$before" 60); then
    journey_fail "$popup > $item opened no window"
    journey_shot "$J_MAIN" "$name-missing"
    continue
  fi
  # Shown is not yet painted: the picture is taken once the window has
  # held still for a moment.
  sleep 1.5
  journey_shot "$dialog" "$name"
  journey_log "$popup > $item: \"$(xdotool getwindowname "$dialog" 2>/dev/null)\" -> $name.png"
  journey_focus "$dialog"
  journey_key Escape
  if ! journey_gone "$dialog" 30; then
    journey_abort "the window of $popup > $item did not close on Escape"
  fi
done

journey_close
[[ $J_EXIT == 1 ]] || journey_fail "the program ended with $J_EXIT, not 1"
journey_finish
