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
# menu, popup then item). Left out: items that show a panel or a tool in
# the main window, switches, and Camera > Settings, which the simulated
# camera greys.
items=(
  "MFile MFileOpen"
  "MFile MFileSaveAs"
  "MCamera MMonitor"
  "MCamera MRegister"
  "MImageProcessing MImageDetectBlack"
  "MImageProcessing MDotFilter"
  "MMeasure MMeasureLoadRuler"
  "MMeasure MReportsinkRuler"
  "MMeasure MReportsink"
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
  if ! journey_new_window "$before" 60 >/dev/null; then
    journey_fail "$popup > $item opened no window"
    journey_shot "$J_MAIN" "$name-missing"
    continue
  fi
  # Shown is not yet painted, and a dialog may bring windows of its own:
  # after a moment the largest new window is the dialog.
  sleep 1.5
  dialog=$(journey_largest "$(comm -13 <(echo "$before") <(journey_windows))")
  journey_shot "$dialog" "$name"
  journey_log "$popup > $item: \"$(xdotool getwindowname "$dialog" 2>/dev/null)\" -> $name.png"
  journey_focus "$dialog"
  journey_key Escape
  # Every window the item brought is gone again.
  if ! journey_windows_back "$before" 30; then
    journey_abort "the window of $popup > $item did not close on Escape"
  fi
done

journey_close
[[ $J_EXIT == 1 ]] || journey_fail "the program ended with $J_EXIT, not 1"
journey_finish
