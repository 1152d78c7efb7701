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

# The menu items that open a dialog: the skin's text keys of the program's
# menu (popup, item) and the title the dialog shows. Left out: items that
# show a panel or a tool in the main window, switches, and Camera >
# Settings, which the simulated camera greys.
items=(
  "MFile MFileOpen Open"
  "MFile MFileSaveAs Save As"
  "MCamera MMonitor Monitor Options..."
  "MCamera MRegister Register..."
  "MImageProcessing MImageDetectBlack Black areas"
  "MImageProcessing MDotFilter Dot filter"
  "MMeasure MMeasureLoadRuler Load Ruler"
  "MMeasure MReportsinkRuler Save Ruler"
  "MMeasure MReportsink Save As"
  "MMeasure MMeasureExtra Extra Values..."
  "MTool MToolSnapOptions Snapshot settings"
  "MTool MToolAudioOptions Audio settings"
  "MTool MToolMovieOptions Video settings"
  "MTool MToolBackground Color"
  "MTool MToolOptions Options"
  "MHelp MAbout About Lensmark"
)
n=0
for entry in "${items[@]}"; do
  read -r popup item title <<<"$entry"
  n=$((n + 1))
  name=$(printf '%02d-%s-%s' "$n" "$popup" "$item")
  before=$(journey_windows)
  journey_menu "$popup" "$item"
  if ! journey_new_window "$before" 60 >/dev/null; then
    journey_fail "$popup > $item opened no window; the program's X windows:"
    xwininfo -root -children | grep -i lensmark
    journey_shot "$J_MAIN" "$name-missing"
    continue
  fi
  # Shown is not yet painted, and a dialog may bring windows of its own:
  # after a moment the largest new window is the dialog.
  sleep 1.5
  dialog=$(journey_largest "$(comm -13 <(echo "$before") <(journey_windows))")
  journey_shot "$dialog" "$name"
  shown=$(xdotool getwindowname "$dialog" 2>/dev/null)
  journey_log "$popup > $item: \"$shown\" -> $name.png"
  [[ $shown == "$title" ]] || journey_fail "$popup > $item opened \"$shown\", not \"$title\""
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
