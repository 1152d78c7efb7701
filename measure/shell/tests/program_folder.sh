#!/usr/bin/env bash
# The measuring program against what lies beside it, run from outside with
# the window watcher: a program folder whose Voz.dll is no resource module
# gives one error box and exit code -1; a current directory without wait.gif
# still reaches the main window, which closes with exit code 1.
#   program_folder.sh LENSMARK_EXE WATCHER_EXE
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
run="$root/scripts/wine-run"
program=$(realpath "$1")
watch=$(realpath "$2")
bin=$(dirname "$program")
key='HKCU\Software\Mirel\Lensmark Delta'
work=$(mktemp -d "${TMPDIR:-/tmp}/lensmark-folder.$$.XXXXXX")
trap 'rm -rf "$work"' EXIT

had_key=0
"$run" reg export "$key" "Z:$work/key.reg" /y >/dev/null 2>&1 && had_key=1
restore_key() {
  "$run" reg delete "$key" /f >/dev/null 2>&1
  if (( had_key )); then "$run" reg import "Z:$work/key.reg" >/dev/null 2>&1; fi
}

# A program folder of links to the built one, without the files under test.
make_folder() {
  local dir=$1 entry
  mkdir -p "$dir"
  for entry in "$bin"/*; do
    case ${entry##*/} in Voz.dll|wait.gif) continue ;; esac
    ln -s "$entry" "$dir/${entry##*/}"
  done
}

# Waits, bounded, for the program started as job $1 to end; its exit code
# goes into `status` ("hung" when it had to be stopped).
finish() {
  local pid=$1
  for _ in $(seq 1 1200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    "$run" taskkill /f /im Lensmark.exe >/dev/null 2>&1
    wait "$pid"
    status=hung
    return
  fi
  wait "$pid"
  status=$?
}

fail=0

# A corrupt resource module.
make_folder "$work/corrupt"
echo "not a resource module" >"$work/corrupt/Voz.dll"
cp "$bin/wait.gif" "$work/corrupt/wait.gif"
(cd "$work/corrupt" && exec "$run" Lensmark.exe) &
pid=$!
boxes=$(timeout 150 "$run" "$watch" boxes Lensmark.exe 1 90000 | tr -d '\r')
IFS=$'\t' read -r caption text <<<"$boxes"
[[ $caption == Error && -n $text ]] || { echo "error box: '$boxes'"; fail=1; }
finish "$pid"
[[ $status == 255 ]] || { echo "corrupt Voz.dll: exit $status, not -1"; fail=1; }

# No waiting animation in the current directory.
make_folder "$work/nogif"
ln -s "$bin/Voz.dll" "$work/nogif/Voz.dll"
(cd "$work/nogif" && exec "$run" Lensmark.exe) &
pid=$!
if info=$(timeout 150 "$run" "$watch" window Lensmark.exe LensmarkMainFrame 90000); then
  timeout 150 "$run" "$watch" close Lensmark.exe LensmarkMainFrame || fail=1
else
  echo "no main window without wait.gif"
  fail=1
fi
finish "$pid"
[[ $status == 1 ]] || { echo "without wait.gif: exit $status, not 1"; fail=1; }

restore_key
exit $fail
