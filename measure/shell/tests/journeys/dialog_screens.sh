#!/usr/bin/env bash
# A user looks through the whole program in one language: every item of
# every menu, chosen from the menu with the mouse and the keyboard, and at
# the end File > Exit. The language changes the texts only, and each step
# costs several programs started under Wine, so each language goes through
# the items once: English (1033) and Japanese (1041) with the camera
# playing, the two Chinese languages (1028, 2052) with it stopped; every
# state is seen in two languages and every language's main window is
# photographed playing. Each item that brings up a window (a dialog, a file chooser) is
# photographed and closed with Escape. The journey fails when the program
# crashes, stops answering for good, shows a message box, or an item that
# must open a dialog opens none; it must end with exit code 1 after Exit.
# The screenshots stay as artefacts: main-playing.png, main-stopped.png and
# STATE-NN-POPUP-ITEM.png for every window an item opened.
#   dialog_screens.sh LANGUAGE PROGRAM_FOLDER WATCHER_EXE
# LANGUAGE is the program's language setting (1033, 1028, 1041 or 2052).
set -uo pipefail
source "$(dirname "$0")/journey_lib.sh"
language=$1
journey_init "dialog_screens_$language" "$2" "$3"
journey_prefix
journey_reg Language REG_DWORD "$language"
journey_start
journey_main_window
journey_wait_picture

# The menu items: the skin's text keys of the program's menu (popup, item)
# and what choosing one does: "dialog" opens a window, "none" opens none,
# "any" may open one (it depends on the camera or the picture), "box" may
# answer with a message box that tells the user what is missing (Fuse with
# fewer than two pictures chosen in the strip) or where a file went (the
# report exports). Camera >
# Detect closes and finds the cameras again, so it comes last in each
# state; File > Exit ends the tour.
items=(
  "MFile MFileOpen dialog"
  "MFile MFileSave any"
  "MFile MFileSaveAs dialog"
  "MCamera MCameraSettings none"
  "MCamera MCameraSpecial any"
  "MCamera MMonitor dialog"
  "MCamera MRegister dialog"
  "MCamera MImageBayerBilinear none"
  "MCamera MImageBayerHigh none"
  "MCamera MCameraAll none"
  "MImageProcessing MImageColor none"
  "MImageProcessing MImagePlugIn none"
  "MImageProcessing MImagePlugInEnable none"
  "MImageProcessing MPatternRecognition dialog"
  "MImageProcessing MPatternProperty any"
  "MImageProcessing MPatternRecognitionEnable none"
  "MImageProcessing MImageDetectBlack dialog"
  "MImageProcessing MImageRemoveBlack none"
  "MImageProcessing MDotFilter dialog"
  "MImageProcessing MFuse box"
  "MMeasure MToolCheckRuler none"
  "MMeasure MMeasureLoadRuler dialog"
  "MMeasure MReportsinkRuler dialog"
  "MMeasure MReportsink dialog"
  "MMeasure MReportsinkExcel box"
  "MMeasure MReportsinkWord box"
  "MMeasure MMeasureLoad dialog"
  "MMeasure MMeasureExtra dialog"
  "MTool MToolSnapOptions dialog"
  "MTool MToolAudioOptions dialog"
  "MTool MToolMovieOptions dialog"
  "MTool MToolBackground dialog"
  "MTool MToolOptions dialog"
  "MHelp MAbout dialog"
  "MCamera MCameraDetect any"
)

# The program's shown windows other than its main window, menus and tool
# tips, one "HANDLE KIND CLASS TITLE" line each (KIND: box or window).
other_windows() {
  journey_watch list | awk -F'\t' '$7 == "shown" && $1 != "LensmarkMainFrame" && $1 != "#32768" &&
                                   $1 != "tooltips_class32" { print $11 "\t" $12 "\t" $1 "\t" $2 }'
}

# new_window BEFORE [SECONDS]: waits for a shown window that is not among
# BEFORE (lines of other_windows); prints its line. With no SECONDS it
# looks once, and again while the new window has no title yet: a window
# being made (a message box is a bare dialog until its text is in) is
# looked at again for up to 5 s.
new_window() {
  local before=$1 end=$((SECONDS + ${2:-0})) line unnamed=0 untitled
  while :; do
    untitled=0
    while IFS= read -r line; do
      [[ -n $line ]] || continue
      grep -qxF "$line" <<<"$before" && continue
      if [[ $line == *$'\t' ]] && (( unnamed < 10 )); then untitled=1; continue; fi
      echo "$line"
      return 0
    done < <(other_windows)
    if (( untitled )); then
      unnamed=$((unnamed + 1))
      sleep 0.5
      continue
    fi
    (( SECONDS < end )) || return 1
    journey_running
    sleep 0.5
  done
}

# Under Wine and Xvfb the window thread may wait for good inside Xlib when
# it shows a window while the Direct3D thread presents a picture on the
# same X connection (an Xlib lock taken by both; the stacks in
# *-unix-threads.txt). A program that stops answering is ended and started
# again, as a user would, and the tour goes on with the item it was at, a
# few times at most. A program that ended by itself fails the tour.
restarts=0
restart() {
  restarts=$((restarts + 1))
  (( restarts <= 3 )) || journey_abort "the program stopped answering $restarts times"
  journey_log "the program no longer answers (its stacks: *-threads.txt); started again"
  journey_restart
  enter_state
}

state=playing
enter_state() {
  journey_focus
  if [[ $state == stopped ]]; then
    journey_key F11
  else
    # F9 plays a stopped camera (and would pause a playing one).
    journey_key F11 F9
  fi
  journey_responds || true
}

# visit N POPUP ITEM KIND: chooses the item; photographs and closes what it
# opens; fails on a message box, or on no window where one is due.
visit() {
  local n=$1 popup=$2 item=$3 kind=$4 name before opened attempt
  name=$(printf '%s-%02d-%s-%s' "$state" "$n" "$popup" "$item")
  before=$(other_windows)
  opened=
  for attempt in 1 2 3; do
    if journey_try_menu "$popup" "$item"; then
      if [[ $kind == dialog ]]; then
        opened=$(new_window "$before" 60) && break
        journey_log "$popup > $item: no window came (attempt $attempt)"
        journey_diagnose "$name-$attempt"
      else
        journey_responds && { opened=$(new_window "$before"); break; }
      fi
    fi
    journey_responds && continue
    restart
    before=$(other_windows)
  done
  if [[ -z $opened ]]; then
    [[ $kind == dialog ]] && journey_fail "$popup > $item ($state) opened no window"
    journey_log "$popup > $item ($state): nothing opened"
    return
  fi
  local handle what class title
  IFS=$'\t' read -r handle what class title <<<"$opened"
  if [[ $what == box ]]; then
    journey_shot "$J_MAIN" "$name-box"
    local box
    box=$(journey_boxes 5)
    if [[ $kind == box ]]; then
      journey_log "$popup > $item ($state): message box \"$box\" -> $name-box.png"
    else
      journey_fail "$popup > $item ($state) showed a message box: $box"
    fi
    return
  fi
  # Shown is not yet painted.
  sleep 1.5
  local xwindow
  xwindow=$(journey_watch list | awk -F'\t' -v h="$handle" '$11 == h { print $10; exit }')
  [[ -n $xwindow && $xwindow != 0 ]] || xwindow=$J_MAIN
  journey_shot "$xwindow" "$name"
  journey_log "$popup > $item ($state): \"$title\" ($class) -> $name.png"
  journey_dismiss "$xwindow" "$title" || journey_abort "\"$title\" of $popup > $item did not close on Escape"
}

case $language in
  1033 | 1041) states=(playing) ;;
  *) states=(stopped) ;;
esac
journey_shot "$J_MAIN" main-playing
for state in "${states[@]}"; do
  enter_state
  # The camera's picture in view (playing) or its last frame (stopped).
  [[ $state == playing ]] || journey_shot "$J_MAIN" "main-$state"
  n=0
  for entry in "${items[@]}"; do
    read -r popup item kind <<<"$entry"
    n=$((n + 1))
    visit "$n" "$popup" "$item" "$kind"
  done
done

# File > Exit closes the program as its close box does.
journey_menu MFile MFileExit
waited=0
while kill -0 "$J_PROGRAM_PID" 2>/dev/null && (( waited < 1200 )); do
  sleep 0.1
  waited=$((waited + 1))
done
kill -0 "$J_PROGRAM_PID" 2>/dev/null && journey_abort "the program did not end after File > Exit"
status=0
wait "$J_PROGRAM_PID" || status=$?
J_PROGRAM_PID=
if [[ $status == "$WINE_CRASH_STATUS" ]]; then
  wine_crash_report "$J_OUT/program.log"
  journey_fail "the program crashed at File > Exit"
elif [[ $status != 1 ]]; then
  journey_fail "the program ended with $status after File > Exit, not 1"
fi
journey_finish
