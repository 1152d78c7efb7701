#!/usr/bin/env bash
# Runs mirelvoz_getdata_bench against the registered server and a camera
# simulated by a disk image (full frame 3488 x 2616), in the Wine prefix of
# $WINEPREFIX.
#   getdata_bench.sh <MirelVoz.dll> <mirelvoz_getdata_bench.exe> <wine-run>
set -euo pipefail
source "$(dirname "$0")/../tests/com_camera_disk.sh"
camera_disk_setup "$1" "$3"
"$wine_run" "$2" "$index" | tr -d '\r'
