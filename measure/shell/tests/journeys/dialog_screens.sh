#!/usr/bin/env bash
# A user looks through the whole program in one language: every item of
# every menu, chosen from the menu with the mouse and the keyboard, and at
# the end File > Exit. The language changes the texts only, and each step
# costs several programs started under Wine, so each language goes through
# the items once: English (1033) and Japanese (1041) with the camera
# playing, the two Chinese languages (1028, 2052) with it stopped; every
# state is seen in two languages and every language's main window is
# photographed playing. Each item that brings up a window (a dialog, a file
# chooser) is photographed and closed with Escape.
#
# Every item must show the user that it did something, or why it could not:
# a window opens (titled, without the menu's "...", every character of the
# title drawn), a message box says something (titled likewise), the menu
# shows the item's new tick when it opens next, the main window's panels or
# status line change, or, for an item greyed in this state, the status line
# says why while the item is highlighted. An item with none of these fails
# the tour, as do a crash, a program that stops answering for good and a
# message box where none is due; the program must end with exit code 1
# after Exit.
# The screenshots stay as artefacts: main-playing.png, main-stopped.png and
# STATE-NN-POPUP-ITEM.png for every window an item opened.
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
# and what the user sees of them (see above):
#   dialog   a window opens
#   box      a message box says something (what is missing, where a file
#            went, where the item's settings are)
#   opens    a window or a message box
#   tick     the item's tick changes (seen when its popup opens next: each
#            such item is followed by another of the same popup)
#   panel    the main window's panels or status line change
#   note     the item is greyed and the status line says why
#   greyed?  a window opens, or the item is greyed and says why
# Camera > Detect closes and finds the cameras again, so it comes last in
# each state; File > Exit ends the tour.
items=(
  "MFile MFileOpen dialog"
  "MFile MFileSave opens"
  "MFile MFileSaveAs dialog"
  "MEdit MEditUndo note"
  "MEdit MEditRedo note"
  "MCamera MCameraSettings note"
  "MCamera MCameraSpecial greyed?"
  "MCamera MCameraAll tick"
  "MCamera MImageBayerBilinear tick"
  "MCamera MImageBayerHigh tick"
  "MCamera MMonitor dialog"
  "MCamera MRegister dialog"
  "MImageProcessing MImageColor box"
  "MImageProcessing MImagePlugIn box"
  "MImageProcessing MImagePlugInEnable tick"
  "MImageProcessing MPatternRecognition dialog"
  "MImageProcessing MPatternProperty greyed?"
  "MImageProcessing MPatternRecognitionEnable tick"
  "MImageProcessing MImageDetectBlack dialog"
  "MImageProcessing MImageRemoveBlack tick"
  "MImageProcessing MDotFilter dialog"
  "MImageProcessing MFuse box"
  "MMeasure MToolCheckRuler panel"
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
  "MCamera MCameraDetect panel"
)

# other_windows VAR: the program's shown windows other than its main
# window, menus and tool tips, one "HANDLE KIND CLASS TITLE" line each
# (KIND: box or window).
other_windows() {
  local _windows _line _f _found=
  journey_ask _windows list
  while IFS= read -r _line; do
    journey_fields _f "$_line"
    [[ ${_f[6]:-} == shown ]] || continue
    case ${_f[0]:-} in LensmarkMainFrame | '#32768' | tooltips_class32) continue ;; esac
    _found+=${_f[10]:-}$'\t'${_f[11]:-}$'\t'${_f[0]:-}$'\t'${_f[1]:-}$'\n'
  done <<<"$_windows"
  printf -v "$1" '%s' "${_found%$'\n'}"
}

# new_window VAR BEFORE [SECONDS]: waits for a shown window that is not
# among BEFORE (lines of other_windows); its line goes to VAR. With no SECONDS it
# looks once, and again while the new window has no title yet: a window
# being made (a message box is a bare dialog until its text is in) is
# looked at again for up to 5 s.
new_window() {
  local _var=$1 before=$2 end=$((SECONDS + ${3:-0})) line unnamed=0 untitled windows
  while :; do
    untitled=0
    other_windows windows
    while IFS= read -r line; do
      [[ -n $line ]] || continue
      [[ $'\n'$before$'\n' == *$'\n'"$line"$'\n'* ]] && continue
      if [[ $line == *$'\t' ]] && (( unnamed < 10 )); then untitled=1; continue; fi
      printf -v "$_var" '%s' "$line"
      return 0
    done <<<"$windows"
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

# title_drawn TITLE WHAT: a window's or box's title is there, is not the
# menu's text with its "...", and every character of it draws in the
# captions' font.
title_drawn() {
  local title=$1 what=$2 undrawn
  if [[ -z $title ]]; then
    journey_fail "$what came untitled"
    return
  fi
  [[ $title == *... || $title == *… ]] && journey_fail "$what is titled \"$title\", the menu's text with its dots"
  journey_ask undrawn undrawn "$title"
  undrawn=${undrawn//$'\n'/ }
  [[ -z ${undrawn// /} ]] || journey_fail "$what: its title \"$title\" shows empty boxes for $undrawn"
}

# The texts of the main window's panels, tool bar and status line while a
# greyed item is highlighted (J_MENU_HOOK of journey_try_menu): read until
# they differ from unhighlighted_texts and read the same twice in a row (the
# program may not have taken the keys yet, or be highlighting an item on the
# way to this one), for 10 s at most.
highlighted_texts= unhighlighted_texts=
read_highlighted() {
  local end=$((SECONDS + 10)) previous=
  while :; do
    journey_ask highlighted_texts texts LensmarkMainFrame
    [[ $highlighted_texts != "$unhighlighted_texts" && $highlighted_texts == "$previous" ]] && return
    previous=$highlighted_texts
    (( SECONDS < end )) || return
    sleep 0.3
  done
}

# changed_texts BEFORE: the main window's texts once they differ from
# BEFORE (the command may not have run yet when the menu has closed), or as
# they are after 10 s.
changed_texts() {
  local end=$((SECONDS + 10)) texts
  while :; do
    journey_ask texts texts LensmarkMainFrame
    [[ $texts != "$1" ]] || (( SECONDS >= end )) && break
    sleep 0.3
  done
  printf '%s' "$texts"
}

# A tick item's popup as it opened before the item was chosen: the next
# opening of the same popup must look different. "POPUP FILE NAME".
tick_pending=

# tick_seen AFTER_FILE: the pending tick item's popup now against before.
tick_seen() {
  local popup before name differ
  read -r popup before name <<<"$tick_pending"
  tick_pending=
  if [[ ! -s $1 || ! -s $before ]]; then
    journey_fail "$name ($state): its popup was not photographed, so no tick change was seen"
    return
  fi
  differ=$(compare -metric AE "$before" "$1" null: 2>&1)
  if [[ $differ == 0 ]]; then
    journey_fail "$name ($state): the menu looks as before it was chosen (no tick changed)"
  else
    journey_log "$name ($state): its tick changed ($differ pixels of the popup)"
  fi
}

# visit N POPUP ITEM KIND: chooses the item; photographs and closes what it
# opens; checks that the user sees its effect (see the table above).
visit() {
  local n=$1 popup=$2 item=$3 kind=$4 name before opened attempt texts_before=
  printf -v name '%s-%02d-%s-%s' "$state" "$n" "$popup" "$item"
  other_windows before
  [[ $kind == panel ]] && journey_ask texts_before texts LensmarkMainFrame
  [[ $kind == note || $kind == 'greyed?' ]] && journey_ask unhighlighted_texts texts LensmarkMainFrame
  opened=
  highlighted_texts=
  local J_MENU_SHOT= J_MENU_HOOK=
  if [[ -n $tick_pending ]]; then
    [[ $tick_pending == "$popup "* ]] || journey_abort "the tour's table: a tick item must be followed by one of its popup"
    J_MENU_SHOT=$J_OUT/menu-$name-after-tick.png
  elif [[ $kind == tick ]]; then
    J_MENU_SHOT=$J_OUT/menu-$name.png
  fi
  [[ $kind == note || $kind == 'greyed?' ]] && J_MENU_HOOK=read_highlighted
  for attempt in 1 2 3; do
    if journey_try_menu "$popup" "$item"; then
      if [[ $kind == dialog || $kind == box || $kind == opens ]]; then
        new_window opened "$before" 60 && break
        journey_log "$popup > $item: no window came (attempt $attempt)"
        journey_diagnose "$name-$attempt"
      else
        journey_responds && { new_window opened "$before"; break; }
      fi
    fi
    journey_responds && continue
    restart
    other_windows before
  done
  [[ -n $tick_pending ]] && tick_seen "$J_MENU_SHOT"
  [[ $kind == tick ]] && tick_pending="$popup $J_MENU_SHOT $popup>$item"
  if [[ -z $opened ]]; then
    case $kind in
      dialog | box | opens) journey_fail "$popup > $item ($state) opened no window" ;;
      tick) ;;
      panel)
        local texts_after
        texts_after=$(changed_texts "$texts_before")
        if [[ $texts_after == "$texts_before" ]]; then
          journey_fail "$popup > $item ($state): nothing the user sees changed"
        else
          journey_log "$popup > $item ($state): the main window's panels changed"
        fi ;;
      note | 'greyed?')
        # The note is on the status line while the item is highlighted and
        # gone once the menu has closed.
        local note
        note=$(comm -23 <(sort <<<"$highlighted_texts") <(sort <<<"$unhighlighted_texts") | cut -f 3 | grep -v '^$' | head -1)
        if [[ -n $note ]]; then
          journey_log "$popup > $item ($state): greyed, saying \"$note\""
        else
          journey_fail "$popup > $item ($state): did nothing and said nothing why"
        fi ;;
    esac
    return
  fi
  local handle what class title
  IFS=$'\t' read -r handle what class title <<<"$opened"
  if [[ $what == box ]]; then
    journey_shot "$J_MAIN" "$name-box"
    title_drawn "$title" "the message box of $popup > $item ($state)"
    local box
    box=$(journey_boxes 5)
    if [[ $kind == box || $kind == opens ]]; then
      journey_log "$popup > $item ($state): message box \"$box\" -> $name-box.png"
    else
      journey_fail "$popup > $item ($state) showed a message box: $box"
    fi
    return
  fi
  [[ $kind == box ]] && journey_fail "$popup > $item ($state) opened \"$title\", not a message box"
  [[ $kind == dialog || $kind == opens || $kind == 'greyed?' ]] ||
    journey_fail "$popup > $item ($state) opened \"$title\" where none is due"
  title_drawn "$title" "$popup > $item ($state)"
  # Shown is not yet painted (the title's check above took a moment too).
  sleep 1
  local xwindow=
  local windows line fields
  journey_ask windows list
  while IFS= read -r line; do
    journey_fields fields "$line"
    if [[ ${fields[10]:-} == "$handle" ]]; then xwindow=${fields[9]:-}; break; fi
  done <<<"$windows"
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
