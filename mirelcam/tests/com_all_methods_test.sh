#!/usr/bin/env bash
# The late-bound client that calls every method of the type library with
# ordinary and bad arguments, against the registered server and a camera
# simulated by a disk image. With "after-release" only a property object
# that outlives its camera, with Wine's heap filling every freed block
# (WINEDEBUG=warn+heap), so that a read of freed memory finds the filler.
#   com_all_methods_test.sh <MirelVoz.dll> <mirelvoz_all_methods.exe> <wine-run> [after-release]
set -euo pipefail
source "$(dirname "$0")/com_camera_disk.sh"
camera_disk_setup "$1" "$3"
mode=${4:-}
[[ $mode == after-release ]] && export WINEDEBUG=warn+heap
# The client's last line says whether every call held; a crash ends it early.
out=$("$wine_run" "$2" "$index" "$(winepath -w "$work")" $mode 2>"$work/stderr" | tr -d '\r') || true
echo "$out"
# Wine's heap checks report a damaged or freed block on the error output.
if [[ $mode == after-release ]] && grep -E 'err:heap|Unhandled exception|Unhandled page fault' "$work/stderr"; then
  exit 1
fi
grep -v '^warn:heap' "$work/stderr" | head -n 50 >&2 || true
[[ $(tail -n 1 <<<"$out") == PASSED ]]
