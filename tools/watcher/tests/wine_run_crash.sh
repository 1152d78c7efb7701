#!/usr/bin/env bash
# The Wine runner tells a crash from a normal end: a program that crashed
# ends it with $WINE_CRASH_STATUS and a line naming the crash, whatever
# status Wine gave (0 or 1 are common), on a terminal as well as through
# files; a program's own status passes through unchanged.
#   wine_run_crash.sh CRASH_PROBE_EXE
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
source "$root/scripts/common.sh"
run=$root/scripts/wine-run
probe=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-run-crash.XXXXXX")
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-lensmark}
# A crash must end with a report on the error output, not a dialog.
wine_crashes_end_quietly

# mode arguments | how the runner's output is read | expected status
cases=(
  "exit 1|pipe|1"
  "fault|pipe|$WINE_CRASH_STATUS"
  "thread-fault|pipe|$WINE_CRASH_STATUS"
  "abort|pipe|$WINE_CRASH_STATUS"
  "exit 1|terminal|1"
  "abort|terminal|$WINE_CRASH_STATUS"
  "thread-fault|terminal|$WINE_CRASH_STATUS"
)
fail=0
for entry in "${cases[@]}"; do
  IFS='|' read -r mode how expected <<<"$entry"
  # shellcheck disable=SC2086
  if [[ $how == terminal ]]; then
    # script(1) gives the runner a terminal as its output.
    script -qec "$(printf '%q ' "$run" "$probe" $mode)" /dev/null >"$work/out" 2>&1 </dev/null
    status=$?
  else
    "$run" "$probe" $mode >"$work/out" 2>&1
    status=$?
  fi
  said_crash=0
  grep -aq 'wine-run: .* crashed' "$work/out" && said_crash=1
  should_say=0
  [[ $expected == "$WINE_CRASH_STATUS" ]] && should_say=1
  if [[ $status != "$expected" || $said_crash != "$should_say" ]]; then
    echo "FAILED: crash_probe $mode ($how): status $status, expected $expected; crash named: $said_crash"
    tail -n 5 "$work/out"
    fail=1
  else
    echo "ok: crash_probe $mode ($how): status $status"
  fi
done
exit $fail
