#!/usr/bin/env bash
# The late-bound client that calls every method of the type library with
# ordinary and bad arguments, against the registered server and a camera
# simulated by a disk image.
#   com_all_methods_test.sh <MirelVoz.dll> <mirelvoz_all_methods.exe> <wine-run>
set -euo pipefail
source "$(dirname "$0")/com_camera_disk.sh"
camera_disk_setup "$1" "$3"
# The client's last line says whether every call held; a crash ends it early.
out=$("$wine_run" "$2" "$index" "$(winepath -w "$work")" | tr -d '\r') || true
echo "$out"
[[ $(tail -n 1 <<<"$out") == PASSED ]]
