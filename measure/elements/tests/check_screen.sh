#!/usr/bin/env bash
# Shows a live view under Wine, takes an X screenshot of it and compares it
# with the surface the view saved itself: what the user sees must be what
# was drawn.   check_screen.sh WINE-RUN TEST-PROGRAM
set -uo pipefail
wine_run=$1 program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LENSMARK_SCREEN_DIR="Z:$work"
"$wine_run" "$program" --gtest_filter='LiveView.*' >"$work/run.log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  [[ -e $work/ready ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -e $work/ready ]]; then
  cat "$work/run.log"; echo "check_screen: the view never got ready" >&2; exit 1
fi
sleep 1
# The view's parent is a borderless top-level window at the screen's origin.
import -window root -crop 640x480+0+0 +repage "$work/screen.png"
touch "$work/taken"
wait "$pid"; rc=$?
cat "$work/run.log"
[[ $rc == 0 ]] || { echo "check_screen: the test program failed" >&2; exit 1; }
different=$(compare -metric AE -fuzz 3% "$work/screen.png" "$work/surface.bmp" null: 2>&1)
echo "check_screen: $different of 307200 pixels differ between the X screen and the surface"
if [[ ${different%%.*} -gt 300 ]]; then
  mkdir -p "${LENSMARK_SCREEN_KEEP:-/tmp}"
  cp "$work/screen.png" "$work/surface.bmp" "${LENSMARK_SCREEN_KEEP:-/tmp}/" 2>/dev/null
  exit 1
fi
