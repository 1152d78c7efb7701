#!/usr/bin/env bash
# A user's ways through the measuring program with the mouse and the keys
# (xdotool on the X display); the first two open a grey 400 x 300 picture
# with a black line from (50, 150) to (350, 150):
#   calibrate: Measure > Check Ruler brings up the ruler panel; the ruler of
#     100 picture pixels is said to be 10 mm long; the line measured next
#     with the tool bar's length tool then reads 30 mm on its settings panel
#     and in the text export (its points in mm too), an angle of two arms 45
#     degrees apart reads 45 degrees and a circle through three points 50
#     picture pixels from its centre has a radius of 5 mm, on their panels
#     and in the export.
#   calibrate_toolbar: the same through the tool bar's calibration ruler.
#   project: the line measured uncalibrated reads in pixels on its panel
#     (no unit list beside it) and in the text export; saved as a project,
#     the program closed and started again, the project loaded through
#     Measure > Load Project exports the same.
#   report: line, angle and circle on the calibrated picture go through
#     Measure > Export to Excel and Export to Word to the report library;
#     the spreadsheet and the document beside the picture (no program here
#     opens them: the box says where they are) read back with openpyxl and
#     python-docx hold the measurements and the picture.
#   save: File > Save over the opened picture, which the program did not
#     write, asks first, saying the measurements will be drawn in; No
#     offers Save As, and cancelled there the picture keeps every byte.
#   undo: the line measured and deleted with the Delete key (its value
#     leaves the panel at once) comes back with Ctrl+Z; calibrated through
#     the ruler panel it reads in mm, Ctrl+Z reads pixels again and Ctrl+Y
#     millimetres.
#   scale: the measured line made the scale in four actions: the right
#     button on it, its menu's "Use as Scale...", its known length typed
#     over the one shown, Enter; the line then reads that length in the
#     unit used last (mm) at once.
#   angle: an angle of 45 degrees with each arm dragged out as a length is
#     drawn; one begun with its first arm and abandoned with Escape; then
#     one made by four clicks (vertex, end, vertex, end) and one by three
#     (end, vertex, end), each begun with a click on a point of the first:
#     the text export holds three angles of 45 degrees (no point of the
#     abandoned one joins them, no click on a point is lost).
#   fuse: with the simulated camera playing, two snapshots from the tool
#     bar are selected in the image strip and fused through Image Processing
#     > Fuse Images; the fused picture is written and joins the strip.
#   measure.sh JOURNEY PROGRAM_FOLDER WATCHER_EXE
# Each runs in a new prefix (journey_lib.sh); screenshots of each step and
# the files written stay in its artefact folder.
set -uo pipefail
source "$(dirname "$0")/journey_lib.sh"
journey=$1
journey_init "$journey" "$2" "$3"
key='HKCU\Software\Mirel\Lensmark Delta'
work=$J_OUT/files
mkdir -p "$work"
winpath() { echo "Z:${1//\//\\}"; }
fail() {
  shot "failed"
  journey_abort "$*"
}
step=0
shot() {
  step=$((step + 1))
  import -window root "$J_OUT/$(printf '%02d' "$step")-$1.png" 2>/dev/null
}

# A grey 400 x 300 picture with a black line across its middle.
convert -size 400x300 xc:'#808080' -fill black -draw "line 50,150 350,150" "BMP3:$work/line.bmp" ||
  fail "ImageMagick could not make the picture"

start() {
  journey_start LENSMARK_SIMULATED_CAMERA="${camera:-}"
  journey_main_window
  eval "$(xdotool getwindowgeometry --shell "$J_MAIN")"
  wx=$X wy=$Y
}
# A click at a point of the main frame (relative to its top left corner),
# held a moment: the skinned buttons act on a press they saw begin.
click() {
  xdotool mousemove $((wx + $1)) $((wy + $2))
  sleep 0.3
  xdotool mousedown 1
  sleep 0.2
  xdotool mouseup 1
  sleep 1
}
# The same with the right button.
right_click() {
  xdotool mousemove $((wx + $1)) $((wy + $2))
  sleep 0.3
  xdotool mousedown 3
  sleep 0.2
  xdotool mouseup 3
  sleep 1
}
drag() {
  xdotool mousemove $((wx + $1)) $((wy + $2)) mousedown 1 mousemove $((wx + ($1 + $3) / 2)) $((wy + $2)) \
    mousemove $((wx + $3)) $((wy + $4)) mouseup 1
  sleep 1
}
# Waits for a file dialog of that title and gives it a name (and the
# filter at that position of its list, 1 for the first).
file_dialog() {
  local title=$1 name=$2 filter=${3:-1} dialog=
  for _ in $(seq 1 100); do
    dialog=$(xdotool search --name "^$title\$" 2>/dev/null | head -1)
    [[ -n $dialog ]] && break
    sleep 0.2
  done
  [[ -n $dialog ]] || fail "no '$title' dialog"
  sleep 1
  shot "dialog-${title// /-}"
  # Its fields through their keys, wherever the dialog's font puts them:
  # "Files of type" (opened, its entry chosen) and "File name".
  if (( filter > 1 )); then
    xdotool key alt+t
    sleep 0.3
    xdotool key F4
    sleep 0.5
    for _ in $(seq 2 "$filter"); do xdotool key Down; done
    xdotool key Return
    sleep 0.5
  fi
  xdotool key alt+n
  xdotool key ctrl+a
  xdotool type --delay 20 "$name"
  xdotool key Return
  for _ in $(seq 1 100); do
    xdotool search --name "^$title\$" >/dev/null 2>&1 || break
    sleep 0.2
  done
  sleep 1
}
# Places on the frame, as the program's skin lays them out.
open_button=(20 33)
ruler_button=(162 33)
length_button=(198 33)
angle_button=(234 33)
circle_button=(378 33)
# The ruler panel under the picture, and its unit list opened.
ruler_length=(159 600)
ruler_calibrate=(86 600)
ruler_units=(257 601)
ruler_unit_mm=(223 650)
# With a camera: the snapshot button and the strip's first three places.
snapshot_button=(740 33)
strip_place=(588 629 640 629 692 629)
# The picture's line as the picture is shown, fitted into the render area.
line_from=(210 304)
line_to=(718 304)
# The picture is shown at 508 / 300 screen pixels a picture pixel, its top
# left corner at (125, 50). An angle above the line, from the same place:
# one arm 150 screen pixels right and 150 down, then one 200 to the right
# (the angle turns from the first arm to the second). A circle below it:
# three presses 85 screen pixels (50 picture pixels) from its centre, the
# right button ends it.
angle_points=(300 90 450 240 300 90 500 90)
circle_points=(549 440 379 440 464 525)

utf8() { iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r'; }
# The measurement's block of a text export: its name, value and points
# (the first length, or the first element whose name starts with $2).
block() { utf8 "$1" | sed -n "/^${2:-length} [0-9]*\$/,/^\$/p" | sed '/^$/q'; }
# within VALUE LOW HIGH: whether LOW < VALUE < HIGH.
within() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v > lo && v < hi) }'; }

# What the shown settings panel reads, as the user sees it: its value field
# (control 102, an edit) and its unit list (control 201, the chosen entry;
# empty when the list is not shown), through the program's own windows.
# Sets $shown_value and $shown_unit.
panel_fields() {
  local texts
  texts=$(journey_watch texts) || fail "the watcher could not read the panels"
  printf '%s\n' "$texts" >"$J_OUT/panel-texts-$step.txt"
  shown_value=$(awk -F'\t' '$2 == 102 && ($3 ~ /^-?[0-9]+\.[0-9][0-9][0-9]( px)?$/ || $3 ~ /^-?[0-9]+°[0-9]+\x27[0-9]+"$/) { print $3; exit }' <<<"$texts")
  shown_unit=$(awk -F'\t' '$2 == 201 && $3 != "" { print $3; exit }' <<<"$texts")
}
# expect_panel LOW HIGH UNIT [px]: the panel's value between LOW and HIGH,
# in UNIT as its unit list shows it, or ("px") with the value saying px and
# no unit list beside it.
expect_panel() {
  panel_fields
  local what="the $4 panel" number=
  if [[ ${5:-} == px ]]; then
    [[ $shown_value =~ ^([0-9.]+)\ px$ && -z $shown_unit ]] ||
      fail "$what reads '$shown_value' '$shown_unit', not pixels alone"
    number=${BASH_REMATCH[1]}
  elif [[ $3 == "deg min sec" ]]; then
    # Degrees, minutes and seconds, as the unit beside them says.
    [[ $shown_value =~ ^([0-9]+)°([0-9]+)\'([0-9]+)\"$ && $shown_unit == "$3" ]] ||
      fail "$what reads '$shown_value' in '$shown_unit', not degrees, minutes and seconds"
    number=$(awk -v d="${BASH_REMATCH[1]}" -v m="${BASH_REMATCH[2]}" -v s="${BASH_REMATCH[3]}" \
      'BEGIN { printf "%.6f", d + m / 60 + s / 3600 }')
  else
    [[ $shown_value =~ ^([0-9.]+)$ && $shown_unit == "$3" ]] ||
      fail "$what reads '$shown_value' in '$shown_unit', not a value in $3"
    number=${BASH_REMATCH[1]}
  fi
  within "${number:-0}" "$1" "$2" || fail "$what reads $shown_value, not between $1 and $2"
  journey_log "$what reads $shown_value ${shown_unit:-}"
}

open_picture() {
  click "${open_button[@]}"
  file_dialog "Open" "$(winpath "$work/line.bmp")"
  shot "opened"
}
measure_line() {
  click "${length_button[@]}"
  drag "${line_from[@]}" "${line_to[@]}"
  shot "measured"
}
export_as() {
  journey_menu MMeasure MReportsink
  file_dialog "Save As" "$(winpath "$1")" "${2:-1}"
  [[ -s $1 ]] || fail "nothing was written to $(basename "$1")"
  cp "$1" "$J_OUT/"
}
close_program() {
  journey_close
  (( ! J_FAILED )) || fail "the program did not take its close message"
}

# On the ruler panel: the ruler of 100 picture pixels is 10 mm long.
ruler_of_10_mm() {
  click "${ruler_units[@]}"
  click "${ruler_unit_mm[@]}"
  click "${ruler_length[@]}"
  xdotool key End shift+Home
  xdotool type --delay 20 "10"
  click "${ruler_calibrate[@]}"
}

# The ruler of 100 picture pixels said to be 10 mm long, through the menu or
# the tool bar ($door).
calibrate_ruler() {
  if [[ ${door:-menu} == toolbar ]]; then
    # The tool bar's ruler on a picture not calibrated yet: the ruler panel
    # to calibrate it, the ruler shown on the picture.
    click "${ruler_button[@]}"
  else
    journey_menu MMeasure MToolCheckRuler
  fi
  shot "ruler-panel"
  ruler_of_10_mm
  shot "calibrated"
}
# The line on the calibrated picture: 300 picture pixels at a tenth of a
# millimetre each, to the pointer's placing on the fitted picture.
measure_calibrated_line() {
  measure_line
  expect_panel 29.5 30.5 mm length
}
# An angle: a press at each end of either arm; 45 degrees.
measure_angle() {
  local i
  click "${angle_button[@]}"
  for i in 0 2 4 6; do click "${angle_points[i]}" "${angle_points[i + 1]}"; done
  shot "angle"
  expect_panel 44 46 "deg min sec" angle
}
# A circle: three presses on it, then the right button; its radius 5 mm.
measure_circle() {
  local i
  click "${circle_button[@]}"
  for i in 0 2 4; do click "${circle_points[i]}" "${circle_points[i + 1]}"; done
  right_click "${circle_points[4]}" "${circle_points[5]}"
  shot "circle"
  expect_panel 4.8 5.2 mm circle
}

calibrate() {
  start
  shot "started"
  open_picture
  calibrate_ruler
  # Calibrated in millimetres, the next measurement is in millimetres.
  measure_calibrated_line
  export_as "$work/calibrated.txt"
  local value scale
  value=$(block "$work/calibrated.txt" | sed -n 2p)
  [[ $value =~ ^([0-9]+\.[0-9]{3})mm$ ]] || fail "the line does not read in millimetres: '$value'"
  within "${BASH_REMATCH[1]}" 29.5 30.5 || fail "the line reads $value, not 30 mm"
  # Its points in the same unit, and saying so.
  block "$work/calibrated.txt" | sed -n 3,4p | grep -cE '^[12]: \([0-9]+\.[0-9]{3}, [0-9]+\.[0-9]{3}\) mm$' |
    grep -qx 2 || fail "the line's points do not read in millimetres: $(block "$work/calibrated.txt")"
  scale=$(utf8 "$work/calibrated.txt" | sed -n 2p)
  [[ $scale =~ ^Scale:\ ([0-9.]+)\ mm/px,\  ]] && within "${BASH_REMATCH[1]}" 0.095 0.105 ||
    fail "the scale line does not give a tenth of a millimetre a pixel: '$scale'"

  measure_angle
  measure_circle
  export_as "$work/shapes.txt"
  local angle circle
  angle=$(block "$work/shapes.txt" angle | sed -n 2p)
  # In degrees, minutes and seconds, the angle's first unit.
  [[ $angle =~ ^([0-9]+)°([0-9]+)\'([0-9]+)\"$ ]] || fail "no angle in degrees in the export: '$angle'"
  within "$((BASH_REMATCH[1] * 3600 + BASH_REMATCH[2] * 60 + BASH_REMATCH[3]))" $((44 * 3600)) $((46 * 3600)) ||
    fail "the angle reads $angle, not 45 degrees"
  circle=$(block "$work/shapes.txt" circle | sed -n 2p)
  [[ $circle =~ ^\(R:([0-9]+\.[0-9]{3})\ L:([0-9]+\.[0-9]{3})\)mm\ +S:([0-9]+\.[0-9]{3})\ mm²$ ]] ||
    fail "no circle in millimetres in the export: '$circle'"
  within "${BASH_REMATCH[1]}" 4.8 5.2 || fail "the circle's radius reads $circle, not 5 mm"
  within "${BASH_REMATCH[2]}" 30.2 32.6 || fail "the circle's circumference reads $circle, not 31.4 mm"
  within "${BASH_REMATCH[3]}" 72 85 || fail "the circle's area reads $circle, not 78.5 mm²"
  [[ $(block "$work/shapes.txt" | sed -n 2p) == "$value" ]] || fail "the line reads differently beside the shapes"
  close_program
  echo "journey: calibrated a ruler of 100 pixels to 10 mm; the 300-pixel line reads $value," \
    "the angle $angle, the circle $circle"
}

project() {
  start
  shot "started"
  open_picture
  measure_line
  # Uncalibrated: 300 picture pixels, which the value says itself.
  expect_panel 290 310 "" length px
  export_as "$work/first.txt"
  export_as "$work/lines.prj" 2
  utf8 "$work/first.txt" | grep -q '^Scale: px, ' || fail "the uncalibrated export does not say pixels: $(utf8 "$work/first.txt")"
  local first second
  first=$(block "$work/first.txt")
  grep -qE '^[0-9]+\.[0-9]{3}px$' <<<"$first" || fail "no length in pixels in the export: $(utf8 "$work/first.txt")"
  close_program

  start
  shot "restarted"
  journey_menu MMeasure MMeasureLoad
  file_dialog "Open" "$(winpath "$work/lines.prj")"
  shot "project-loaded"
  export_as "$work/second.txt"
  second=$(block "$work/second.txt")
  [[ $second == "$first" ]] || fail "the loaded project reads differently: '$first' then '$second'"
  close_program
  echo "journey: measured, exported, saved, restarted, loaded and exported the same measurement"
}

# export_report KIND MENU_ITEM: the report library's file of that kind
# (xlsx, docx) through Measure > MENU_ITEM; no program here opens it, and
# the box names it. Sets $facts: the file as the office readers see it.
reader=$J_ROOT/platform/outside/reportsink/tests/read_report.py
export_report() {
  local kind=$1 document boxes
  journey_menu MMeasure "$2"
  boxes=$(journey_boxes "$J_WINDOW_WAIT")
  document=$(find "$pictures" -name "*.$kind" | head -1)
  [[ -n $document ]] || fail "the $kind export wrote nothing: $(ls "$pictures")"
  cp "$document" "$J_OUT/"
  printf '%s\n' "$boxes" >"$J_OUT/$kind-box.txt"
  grep -qF "$(winpath "$document")" <<<"$boxes" || fail "the box does not say where the $kind went: '$boxes'"
  facts=$(/usr/bin/python3 "$reader" "$kind" "$document" 2>&1) || fail "the $kind does not read: $facts"
  printf '%s\n' "$facts" >"$J_OUT/$kind-facts.txt"
  journey_log "the $kind: $(basename "$document")"
}
# fact REGEX: the first match's groups of the facts' line, in $fact.
fact() {
  fact=()
  local line
  line=$(grep -E -m1 -- "$1" <<<"$facts") || return 1
  [[ $line =~ $1 ]] && fact=("${BASH_REMATCH[@]:1}")
}

report() {
  pictures="$work/pictures"
  mkdir -p "$pictures"
  journey_reg ImageDir REG_SZ "$(winpath "$pictures")"
  start
  shot "started"
  open_picture
  calibrate_ruler
  measure_calibrated_line
  measure_angle
  measure_circle
  local row shape
  # The spreadsheet: the scale a number beside its unit, a row a measurement
  # with the length a number in mm and its points numbers, the angle and
  # the circle as they read; the picture on its own sheet, whole.
  export_report xlsx MReportsinkExcel
  fact '^Measurements!B1 n ([0-9.]+)$' && within "${fact[0]}" 0.095 0.105 &&
    fact '^Measurements!C1 s mm/px$' || fail "no scale of a tenth of a millimetre a pixel: $facts"
  for shape in length angle circle; do
    fact "^Measurements!A([0-9]+) s $shape [0-9]+$" || fail "no $shape in the spreadsheet: $facts"
    row=${fact[0]}
    case $shape in
      length)
        fact "^Measurements!B$row n ([0-9.]+)$" && within "${fact[0]}" 29.5 30.5 &&
          fact "^Measurements!C$row s mm$" && fact "^Measurements!H$row n ([0-9.]+)$" ||
          fail "the length is no 30 mm with numeric points: $facts" ;;
      angle) fact "^Measurements!B$row s 4[456]°[0-9]+'[0-9]+\"$" || fail "the angle is no 45°: $facts" ;;
      circle) fact "^Measurements!B$row s \(R:(4\.[89]|5\.[01])[0-9]* " || fail "the circle's radius is no 5 mm: $facts" ;;
    esac
  done
  fact '^Picture!A3 image 400x300 PNG$' && fact '^Picture!A1 link [0-9.;-]+\.bmp$' ||
    fail "the picture is not on its sheet, linked to the full one: $facts"
  # The document: its title, the scale line, a row a measurement and the
  # picture over the page's width.
  export_report docx MReportsinkWord
  fact '^title Measurement report .' && fact '^p Scale: ([0-9.]+) mm/px, Magnification: 1\.00$' &&
    within "${fact[0]}" 0.095 0.105 || fail "no title or scale line in the document: $facts"
  fact '^row length [0-9]+\|([0-9.]+)mm\|1: \([0-9.]+, [0-9.]+\) mm/2: ' && within "${fact[0]}" 29.5 30.5 ||
    fail "the length's row is not 30 mm with its points: $facts"
  fact "^row angle [0-9]+\|4[456]°[0-9]+'[0-9]+\"\|1: " && fact '^row circle [0-9]+\|\(R:' ||
    fail "the angle's or the circle's row is missing: $facts"
  fact '^image 400x300 px 5731510x4298632 image/png$' || fail "the picture is not over the page's width: $facts"
  close_program
  echo "journey: line, angle and circle on a calibrated picture went to a spreadsheet and a document beside it"
}

save() {
  start
  open_picture
  measure_line
  local before
  before=$(sha256sum <"$work/line.bmp")
  journey_menu MFile MFileSave
  local box question
  box=$(journey_shown '#32770' '*') || fail "File > Save wrote over the opened picture without a question"
  question=$(journey_texts '#32770' | awk -F'\t' '$2 == 65535 { print $3 }')
  journey_log "the question: $question"
  shot "question"
  [[ $question == *"measurements will be drawn into"* && $question == *line.bmp* ]] ||
    fail "the question does not say what saving does to line.bmp: '$question'"
  journey_focus "$box"
  journey_keys n
  local dialog
  dialog=$(journey_dialog "Save As") || fail "No did not offer Save As"
  shot "save-as"
  journey_dismiss "$dialog" "Save As" || fail "Save As did not close on Escape"
  [[ $(sha256sum <"$work/line.bmp") == "$before" ]] || fail "the opened picture changed"
  close_program
  echo "journey: File > Save asked before drawing into line.bmp; No offered Save As, and the picture kept its bytes"
}

# Selects the measured line with a click on it, as a user does before
# reading its panel (beside its middle point, where a click starts a new
# line).
select_line() {
  click "${length_button[@]}"
  click $(((3 * line_from[0] + line_to[0]) / 4)) "${line_from[1]}"
}

undo() {
  start
  open_picture
  measure_line
  expect_panel 290 310 "" length px
  journey_keys Delete
  sleep 1
  shot "deleted"
  panel_fields
  [[ -z $shown_value ]] || fail "the deleted line's value stays on the panel: '$shown_value'"
  journey_keys ctrl+z
  sleep 1
  select_line
  shot "undone"
  expect_panel 290 310 "" length px
  # Calibrated as in the calibrate journey: a tenth of a millimetre a pixel.
  journey_menu MMeasure MToolCheckRuler
  ruler_of_10_mm
  select_line
  expect_panel 29.5 30.5 mm length
  journey_keys ctrl+z
  sleep 1
  select_line
  shot "calibration-undone"
  expect_panel 290 310 "" length px
  journey_keys ctrl+y
  sleep 1
  select_line
  shot "calibration-redone"
  expect_panel 29.5 30.5 mm length
  close_program
  echo "journey: a deleted line came back with Ctrl+Z; a calibration went with Ctrl+Z and came back with Ctrl+Y"
}

# drag_arm X0 Y0 X1 Y1: one arm of the angle, dragged out.
drag_arm() {
  xdotool mousemove $((wx + $1)) $((wy + $2)) mousedown 1 mousemove $((wx + ($1 + $3) / 2)) $((wy + ($2 + $4) / 2)) \
    mousemove $((wx + $3)) $((wy + $4)) mouseup 1
  sleep 1
}

angle() {
  start
  open_picture
  click "${angle_button[@]}"
  drag_arm "${angle_points[@]:0:4}"
  drag_arm "${angle_points[@]:4:4}"
  shot "dragged"
  expect_panel 44 46 "deg min sec" angle
  # Begun elsewhere and abandoned.
  click "${angle_button[@]}"
  click 300 400
  click 420 420
  journey_keys Escape
  sleep 1
  local i
  for i in 0 2 4 6; do click "${angle_points[i]}" "${angle_points[i + 1]}"; done
  shot "four-clicks"
  expect_panel 44 46 "deg min sec" angle
  # An end, the vertex, the other end.
  for i in 2 0 6; do click "${angle_points[i]}" "${angle_points[i + 1]}"; done
  shot "three-clicks"
  expect_panel 44 46 "deg min sec" angle
  export_as "$work/angles.txt"
  local values
  values=$(utf8 "$work/angles.txt" | awk '/^angle [0-9]+$/ { getline; print }')
  printf '%s\n' "$values" >"$J_OUT/angles.txt"
  [[ $(grep -c . <<<"$values") == 3 ]] || fail "not three angles in the export: $values"
  grep -qvE "^4[45]°[0-9]+'[0-9]+\"$" <<<"$values" && fail "an angle does not read 45 degrees: $values"
  close_program
  echo "journey: angles by dragging, by four clicks and by three read 45 degrees; the one abandoned with Escape left nothing behind"
}

scale() {
  # The unit used last.
  journey_reg UnitRuler REG_DWORD 1
  start
  open_picture
  measure_line
  local middle=$(((line_from[0] + line_to[0]) / 2)) menu geometry dialog
  right_click "$middle" "${line_from[1]}"
  menu=$(journey_shown '#32768' '*') || fail "the line has no menu"
  geometry=$(journey_geometry "$menu")
  [[ $geometry =~ ^[0-9]+x[0-9]+\+(-?[0-9]+)\+(-?[0-9]+)$ ]] || fail "no place for the line's menu: '$geometry'"
  shot "line-menu"
  xdotool mousemove $((BASH_REMATCH[1] + 30)) $((BASH_REMATCH[2] + 9)) click 1
  dialog=$(journey_dialog "Use as Scale") || fail "Use as Scale did not open its box"
  shot "use-as-scale"
  journey_focus "$dialog"
  journey_type "30"
  journey_keys Return
  journey_gone '*' "Use as Scale" || fail "the box stayed open"
  sleep 1
  shot "scaled"
  expect_panel 29.9 30.1 mm length
  close_program
  echo "journey: the line became the scale in four actions and reads $shown_value $shown_unit"
}

fuse() {
  local pictures="$work/pictures" fused
  mkdir -p "$pictures"
  journey_reg ImageDir REG_SZ "$(winpath "$pictures")"
  camera=14 start
  shot "playing"
  # A snapshot is taken from the next frame: the second click waits until
  # the first picture is written, as a user sees it come.
  local n end
  for n in 1 2; do
    click "${snapshot_button[@]}"
    end=$((SECONDS + J_WINDOW_WAIT))
    while (( $(find "$pictures" -name '*.bmp' | wc -l) < n && SECONDS < end )); do
      sleep 0.2
    done
  done
  (( $(find "$pictures" -name '*.bmp' | wc -l) == 2 )) || fail "two snapshots were not written: $(ls "$pictures")"
  sleep 1
  shot "snapshots"
  # The strip's third place before: empty.
  local x=$((wx + strip_place[4])) y=$((wy + strip_place[5]))
  import -window root -crop "40x20+$((x - 20))+$((y - 10))" +repage "$work/empty.png" 2>/dev/null
  click "${strip_place[0]}" "${strip_place[1]}"
  xdotool keydown ctrl
  click "${strip_place[2]}" "${strip_place[3]}"
  xdotool keyup ctrl
  journey_menu MImageProcessing MFuse
  for _ in $(seq 1 100); do
    fused=$(find "$pictures" -name 'fused-*.bmp' | head -1)
    [[ -n $fused ]] && break
    sleep 0.2
  done
  [[ -n $fused ]] || fail "no fused picture was written: $(ls "$pictures")"
  # The strip's third place fills once the program has read the picture
  # back, which a slow machine does late: look until it has, bounded.
  local waited
  for waited in $(seq 1 120); do
    import -window root -crop "40x20+$((x - 20))+$((y - 10))" +repage "$work/filled.png" 2>/dev/null
    differ=$(compare -metric AE "$work/empty.png" "$work/filled.png" null: 2>&1)
    [[ ${differ%%.*} =~ ^[0-9]+$ ]] && (( ${differ%%.*} > 100 )) && break
    sleep 1
  done
  shot "fused"
  local snapshot size
  snapshot=$(find "$pictures" -name '*.bmp' ! -name 'fused-*' | head -1)
  size=$(identify -format '%wx%h' "$snapshot")
  [[ $(identify -format '%wx%h' "$fused") == "$size" ]] || fail "the fused picture is not $size"
  [[ ${differ%%.*} =~ ^[0-9]+$ ]] && (( ${differ%%.*} > 100 )) || fail "the fused picture did not join the strip ($differ)"
  close_program
  echo "journey: two snapshots fused into $(basename "$fused") ($size), which joined the strip"
}

case $journey in
  calibrate | project | save | undo | angle | scale | fuse | report) ;;
  calibrate_toolbar) door=toolbar journey=calibrate ;;
  *) journey_abort "no journey '$journey'" ;;
esac
journey_prefix
# Measuring starts without a camera playing, from no settings at all.
[[ $journey == fuse ]] || wine reg delete "$key" /f >/dev/null 2>&1
"$journey"
journey_finish
