#!/usr/bin/env bash
# A user looks through the program: the main window with the camera
# playing, then every dialog its menus open, each chosen from the menu with
# the keyboard, waited for by its title, photographed and closed with
# Escape. The screenshots stay as artefacts (main.png, NN-POPUP-ITEM.png).
# Every listed item must bring up its dialog, and the program must still
# close normally afterwards.
#   dialog_screens.sh PROGRAM_FOLDER WATCHER_EXE
set -uo pipefail
source "$(dirname "$0")/journey_lib.sh"
journey_init dialog_screens "$1" "$2"
journey_prefix
journey_start
journey_main_window
journey_wait_picture
journey_shot "$J_MAIN" main
# The dialogs are looked at with the camera stopped (F11). Under Wine and
# Xvfb the window thread may wait for good inside Xlib when it shows a
# window while the Direct3D thread presents a picture on the same X
# connection (an Xlib lock taken by both, the stacks in *-unix-threads.txt);
# without camera frames that is rare. A program that stops answering is
# ended and started again, as a user would, and the tour goes on with the
# item it was at, a few times at most.
stop_camera() {
  journey_focus
  journey_key F11
  sleep 1
}
stop_camera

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
n=0 restarts=0
for entry in "${items[@]}"; do
  read -r popup item title <<<"$entry"
  n=$((n + 1))
  name=$(printf '%02d-%s-%s' "$n" "$popup" "$item")
  # The dialog is the check that the item was chosen: when it does not come,
  # the item is chosen once more.
  dialog=
  for attempt in 1 2 3; do
    if journey_try_menu "$popup" "$item"; then
      dialog=$(journey_dialog "$title" 60) && break
      journey_log "$popup > $item: no \"$title\" (attempt $attempt)"
      journey_diagnose "$name-$attempt"
    fi
    dialog=
    journey_responds && continue
    restarts=$((restarts + 1))
    (( restarts <= 3 )) || journey_abort "the program stopped answering $restarts times"
    journey_log "the program no longer answers (its stacks: *-threads.txt); started again"
    journey_restart
    stop_camera
  done
  if [[ -z $dialog ]]; then
    journey_fail "$popup > $item opened no \"$title\""
    continue
  fi
  # Shown is not yet painted.
  sleep 1.5
  journey_shot "$dialog" "$name"
  journey_log "$popup > $item: \"$title\" -> $name.png"
  journey_dismiss "$dialog" "$title" || journey_abort "\"$title\" of $popup > $item did not close on Escape"
done

journey_close
[[ $J_EXIT == 1 ]] || journey_fail "the program ended with $J_EXIT, not 1"
journey_finish
