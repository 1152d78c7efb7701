#!/usr/bin/env bash
# Shows a live view under Wine, takes an X screenshot of it and compares it
# with the surface the view saved itself: what the user sees must be what
# was drawn.   check_screen.sh WINE-RUN TEST-PROGRAM
set -uo pipefail
source "$(dirname "$0")/x_screen_lib.sh"
# The view's parent is a borderless top-level window at the screen's origin.
x_screen_shoot "$1" "$2" 'LiveView.*' LENSMARK_SCREEN_DIR 640x480+0+0 600 || exit 1
different=$(compare -metric AE -fuzz 3% "$work/screen.png" "$work/surface.bmp" null: 2>&1)
echo "check_screen: $different of 307200 pixels differ between the X screen and the surface"
if [[ ${different%%.*} -gt 300 ]]; then
  mkdir -p "${LENSMARK_SCREEN_KEEP:-/tmp}"
  cp "$work/screen.png" "$work/surface.bmp" "${LENSMARK_SCREEN_KEEP:-/tmp}/" 2>/dev/null
  exit 1
fi
