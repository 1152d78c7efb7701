#!/usr/bin/env bash
# Shows the measuring view's panels under Wine, takes an X screenshot and
# checks that it is not blank and that each panel paints where its window
# says it sits: the test's grey picture in the middle of the render area,
# the bars and the host in their own colours.   check_screen.sh WINE-RUN TEST-PROGRAM
set -uo pipefail
source "$(dirname "$0")/../../elements/tests/x_screen_lib.sh"
# The view is a borderless top-level window at the screen's origin.
x_screen_shoot "$1" "$2" 'MeasuringViewOnScreen.*' LENSMARK_PANELS_SCREEN_DIR 1000x740+0+0 900 || exit 1

fail=0
keep() { mkdir -p "${LENSMARK_SCREEN_KEEP:-/tmp}"; cp "$work/screen.png" "${LENSMARK_SCREEN_KEEP:-/tmp}/panels-screen.png"; }
spread=$(convert "$work/screen.png" -format '%[fx:standard_deviation]' info:)
if awk -v s="$spread" 'BEGIN { exit !(s < 0.02) }'; then
  echo "check_screen: the screenshot is blank (deviation $spread)"; fail=1
fi
# The colour (0-255 "r g b") at a point of the screenshot.
pixel() { convert "$work/screen.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:; }
near() {  # near "r g b" R G B TOLERANCE
  local -a c=($1)
  local d
  for i in 0 1 2; do
    d=$(( c[i] - $(( i == 0 ? $2 : i == 1 ? $3 : $4 )) ))
    (( d < 0 )) && d=$(( -d ))
    (( d > $5 )) && return 1
  done
  return 0
}
declare -A at
while read -r name x y w h; do at[$name]="$x $y $w $h"; done <"$work/panels.txt"
for name in tool render columnbar bottombar host; do
  read -r x y w h <<<"${at[$name]:-}"
  [[ -n ${x:-} ]] || { echo "check_screen: no place for $name"; fail=1; continue; }
  centre=$(pixel $(( x + w / 2 )) $(( y + h / 2 )))
  echo "check_screen: $name at $x,$y ${w}x$h shows ($centre) in its middle"
  # The screen around the view is black: every panel paints something.
  if near "$centre" 0 0 0 4; then echo "check_screen: $name is not painted"; fail=1; fi
  eval "middle_$name=\"\$centre\""
done
# The test's picture (grey 128, 600 x 400 at actual size) sits in the middle
# of the render area, with the surface's own ground around it; the bars and
# the host do not show it.
read -r x y w h <<<"${at[render]}"
left=$(( x + (w - 600) / 2 )) top=$(( y + (h - 400) / 2 ))
for point in "$(( left + 5 )) $(( top + 5 )) in" "$(( left + 595 )) $(( top + 395 )) in" \
             "$(( left - 5 )) $(( top + 200 )) out" "$(( left + 300 )) $(( top - 5 )) out"; do
  read -r px py where <<<"$point"
  c=$(pixel "$px" "$py")
  if near "$c" 128 128 128 6; then grey=in; else grey=out; fi
  [[ $grey == "$where" ]] || { echo "check_screen: ($c) at $px,$py should be ${where}side the picture"; fail=1; }
done
for name in columnbar bottombar host tool; do
  eval "c=\$middle_$name"
  if near "$c" 128 128 128 6; then echo "check_screen: $name shows the picture's grey"; fail=1; fi
done
(( fail )) && keep
exit $fail
