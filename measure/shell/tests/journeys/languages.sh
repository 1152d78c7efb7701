#!/usr/bin/env bash
# A user switches the program's language through Tools > Options: English,
# then simplified Chinese, traditional Chinese and Japanese in turn. Each
# choice brings the notice that the language shows after a restart (in the
# language chosen); the program is closed and started again, and the user
# looks at
#   - the menu bar: its titles are not the English ones (read off the
#     screen: the bar's titles take other widths than in English);
#   - the ruler panel (Measure > Check Ruler): every labelled button shows
#     the skin's text of that language, as the program's windows hold it;
#   - Tools > Options and Help > About: each comes up with the title of that
#     language.
# Screenshots stay as artefacts: main-LANG.png, options-LANG.png,
# about-LANG.png and notice-LANG.png.
#   languages.sh PROGRAM_FOLDER WATCHER_EXE
set -uo pipefail
source "$(dirname "$0")/journey_lib.sh"
journey_init languages "$1" "$2"
journey_prefix
skin=$J_ROOT/measure/widgets/skin/Text.xml

# The skin's texts the journey compares, in every language, read once (a
# Python start for each look-up cost seconds on a loaded machine):
# SKIN[LANGUAGE|KEY] is the text of the key in that language, or its
# English one where the language has none, as the program looks it up.
declare -A SKIN
while IFS=$'\t' read -r language key text; do
  SKIN[$language|$key]=$text
done < <(python3 - "$skin" <<'EOF'
import sys, xml.etree.ElementTree as tree
text = tree.parse(sys.argv[1]).getroot().find("Text")
found = {}
for node in text:
    if node.tag == "Language":
        for element in node:
            found.setdefault((node.get("Id", "1033"), element.tag.lower()), element.get("Text", ""))
    else:
        found.setdefault(("1033", node.tag.lower()), node.get("Text", ""))
keys = ["ProgramOptions", "AboutProduct", "Prompt", "LanguageRestart",
        "SLock", "SCalibrate", "SPower", "SLoadRuler", "SSaveRuler"]
for language in ["1033", "2052", "1028", "1041"]:
    for key in keys:
        print("%s\t%s\t%s" % (language, key, found.get((language, key.lower()), found.get(("1033", key.lower()), ""))))
EOF
)
(( ${#SKIN[@]} == 36 )) || journey_abort "the skin's texts could not be read from $skin"
# skin_text KEY LANGUAGE: the skin's text of the key in that language.
skin_text() { printf '%s\n' "${SKIN[$2|$1]}"; }

# The ruler panel's labelled buttons after Check Ruler: control id, skin key.
ruler_labels=("2 SLock" "3 SCalibrate" "5 SPower" "11 SLoadRuler" "12 SSaveRuler")

# drawn_title TITLE WHAT: fails when a character of the title would show in
# its caption as the box of a missing glyph.
drawn_title() {
  local undrawn
  journey_ask undrawn undrawn "$1"
  undrawn=${undrawn//$'\n'/ }
  [[ -z ${undrawn// /} ]] || journey_fail "$2: the title \"$1\" shows empty boxes for $undrawn"
}

# dismiss XWINDOW TITLE: Escape until no window of that title is shown.
dismiss() {
  local attempt
  for attempt in 1 2 3; do
    journey_focus "$1"
    journey_key Escape
    if journey_gone '*' "$2" 10; then
      journey_unmapped "$1"
      return 0
    fi
  done
  journey_fail "\"$2\" did not close on Escape"
}

# choose_language WINDOW INDEX LANGUAGE: in the options dialog WINDOW
# (shown a while already), the language list's entry at INDEX chosen with
# the mouse, OK; the notice must come in the language chosen. Places inside
# the dialog as the skin lays it out: the list at (140, 12) 160 x 22, its
# entries 26 high below it, OK at (184, 234).
choose_language() {
  local window=$1 index=$2 language=$3 notice want caption
  journey_click 220 23 "$window"
  sleep 1
  journey_click 220 $((34 + 13 + 26 * index)) "$window"
  journey_click 228 246 "$window"
  caption=$(skin_text Prompt "$language")
  if notice=$(journey_titled "$caption" 60); then
    sleep 1
    journey_shot "$notice" "notice-$language"
  fi
  drawn_title "$caption" "the notice for $language"
  want=$(skin_text LanguageRestart "$language")
  notice=$(journey_boxes 30)
  [[ $notice == "$caption"$'\t'"$want" ]] ||
    { journey_fail "choosing $language: the notice read \"$notice\", not \"$caption\" \"$want\""; return 1; }
}

english_titles=
current=1033
next_index=1
for language in 1033 2052 1028 1041; do
  if [[ $language != "$current" ]]; then
    # The previous run chose it through the options; a run whose choice
    # failed (already reported) goes on with the setting written here.
    journey_reg Language REG_DWORD "$language"
  fi
  current=$language
  journey_start
  journey_main_window
  journey_wait_picture
  # The menu bar: seven titles, laid out other than the English ones.
  titles=$(journey_menu_titles | tr '\n' ' ')
  count=$(wc -w <<<"$titles")
  (( count == 14 )) || journey_fail "language $language: the menu bar shows $((count / 2)) titles, not 7 ($titles)"
  if [[ $language == 1033 ]]; then
    english_titles=$titles
  elif [[ $titles == "$english_titles" ]]; then
    journey_fail "language $language: the menu bar's titles sit exactly where the English ones do (still English?)"
  fi

  journey_menu MMeasure MToolCheckRuler
  # The ruler panel's labels are read again until they all show (longer on
  # a loaded machine), for at most half a minute.
  for attempt in $(seq 1 30); do
    ((attempt > 1)) && sleep 1
    journey_ask texts texts LensmarkMainFrame
    all=1
    for label in "${ruler_labels[@]}"; do
      read -r id key <<<"$label"
      want=$(skin_text "$key" "$language")
      awk -F'\t' -v id="$id" -v want="$want" '$2 == id && $3 == want { found = 1 } END { exit !found }' \
        <<<"$texts" || { all=0; break; }
    done
    ((all)) && break
  done
  journey_shot "$J_MAIN" "main-$language"

  for label in "${ruler_labels[@]}"; do
    read -r id key <<<"$label"
    want=$(skin_text "$key" "$language")
    if ! awk -F'\t' -v id="$id" -v want="$want" '$2 == id && $3 == want { found = 1 } END { exit !found }' <<<"$texts"; then
      shown=$(awk -F'\t' -v id="$id" '$2 == id { printf "\"%s\" ", $3 }' <<<"$texts")
      journey_fail "language $language: ruler panel control $id shows ${shown:-nothing}, not \"$want\" ($key)"
    fi
  done

  # About first: the options dialog, once looked at, is where the next
  # language is chosen.
  languages=(1033 2052 1028 1041)
  for dialog in "MHelp MAbout AboutProduct about" "MTool MToolOptions ProgramOptions options"; do
    read -r popup item key name <<<"$dialog"
    title=$(skin_text "$key" "$language")
    journey_menu "$popup" "$item"
    if window=$(journey_titled "$title" 60); then
      sleep 1.5
      journey_shot "$window" "$name-$language"
      drawn_title "$title" "language $language: $popup > $item"
      if [[ $name == options ]] && (( next_index < 4 )); then
        # The next language, chosen as a user does, shows after the restart.
        if choose_language "$window" "$next_index" "${languages[next_index]}"; then current=${languages[next_index]}; fi
      else
        dismiss "$window" "$title"
      fi
    else
      journey_diagnose "$name-$language"
      journey_fail "language $language: $popup > $item brought no window titled \"$title\""
      journey_key Escape
    fi
  done
  next_index=$((next_index + 1))
  journey_close
  journey_log "language $language looked at"
done
journey_finish
