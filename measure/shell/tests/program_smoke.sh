#!/usr/bin/env bash
# Starts the measuring program as a user would, with the simulated camera
# playing from the start, waits for its main window and checks it and that
# moving camera frames reach its picture; a second start meanwhile ends at
# once with exit code 0. Then closes the first through the window's close
# message; a normal close ends the program with exit code 1.
#   program_smoke.sh LENSMARK_EXE WATCHER_EXE
#       starts the program in the caller's Wine prefix; the program's
#       settings key is put back as it was, since the program writes it.
#   program_smoke.sh --run-command LENSMARK_EXE WATCHER_EXE
#       starts it through scripts/run, as the README tells a user to, in a
#       new prefix of its own (LENSMARK_RUN_PREFIX, removed before and after),
#       which the run command sets up to play the camera at start.
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
run="$root/scripts/wine-run"
via_run=0
if [[ ${1:-} == --run-command ]]; then via_run=1; shift; fi
program=$(realpath "$1")
watch=$(realpath "$2")
key='HKCU\Software\Mirel\Lensmark Delta'
saved=$(mktemp -d "${TMPDIR:-/tmp}/lensmark-smoke.$$.XXXXXX")
trap 'rm -rf "$saved"' EXIT

had_key=0
if (( via_run )); then
  export WINEPREFIX=${LENSMARK_RUN_PREFIX:-$root/build/run-check-prefix}
  export LENSMARK_RUN_PREFIX=$WINEPREFIX
  rm -rf "$WINEPREFIX"
  restore_key() {
    wineserver -k >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
  }
  "$root/scripts/run" >"$saved/run.log" 2>&1 &
  pid=$!
  # The prefix is new: nothing may touch it before the run command has set
  # it up and started the program (bounded, for a slow first boot).
  for _ in $(seq 1 1800); do
    grep -q '^\[run\] starting Lensmark.exe' "$saved/run.log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q '^\[run\] starting Lensmark.exe' "$saved/run.log"; then
    echo "the run command did not start the program:"
    cat "$saved/run.log"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    restore_key
    exit 1
  fi
  cd "$(dirname "$program")" || exit 1
else
  "$run" reg export "$key" "Z:$saved/key.reg" /y >/dev/null 2>&1 && had_key=1
  restore_key() {
    "$run" reg delete "$key" /f >/dev/null 2>&1
    if (( had_key )); then "$run" reg import "Z:$saved/key.reg" >/dev/null 2>&1; fi
  }

  # The camera plays from the start, as the run command sets it up.
  "$run" reg add "$key" /v PreviewAtRun /t REG_DWORD /d 1 /f >/dev/null 2>&1

  # The program reads wait.gif relative to its current directory.
  cd "$(dirname "$program")" || exit 1
  LENSMARK_SIMULATED_CAMERA=14 "$run" "$(basename "$program")" &
  pid=$!
fi

fail=0
stop_program() {
  "$run" taskkill /f /im "$(basename "$program")" >/dev/null 2>&1
  wait "$pid" 2>/dev/null
}

info=$(timeout 150 "$run" "$watch" window Lensmark.exe LensmarkMainFrame 90000 | tr -d '\r')
if [[ -z $info ]]; then
  echo "the main window did not come"
  stop_program
  restore_key
  exit 1
fi
IFS=$'\t' read -r title width height _ <<<"$info"
[[ $title == "Lensmark 3.0" ]] || { echo "title: '$title'"; fail=1; }
if (( width < 1024 || height < 720 )); then echo "smaller than the minimum: ${width}x$height"; fail=1; fi

# Frames reach the view, and they move: the simulated camera moves its
# picture from frame to frame, so the middle of the picture (away from the
# information line at the view's top left, whose running time changes by
# itself) changes while the camera plays. Pairs of screenshots of that part
# are taken until two differ (bounded: a loaded machine may be slow to show
# the first frames).
geometry=$(xwininfo -root -tree 2>/dev/null | grep -m1 -E '"Lensmark 3\.0": .* [0-9]{4,}x[0-9]+' |
           grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' | head -1)
if [[ $geometry =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]]; then
  w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
  # The picture fills the middle of the render area, under the tool bar.
  area="$(( w * 2 / 5 ))x$(( h / 3 ))+$(( x + w / 5 ))+$(( y + 150 ))"
  changed=0
  for _ in $(seq 1 40); do
    import -window root -crop "$area" +repage "$saved/a.png" 2>/dev/null
    sleep 1.5
    import -window root -crop "$area" +repage "$saved/b.png" 2>/dev/null
    differ=$(compare -metric AE "$saved/a.png" "$saved/b.png" null: 2>&1)
    if [[ ${differ%%.*} =~ ^[0-9]+$ ]] && (( ${differ%%.*} > 0 )); then changed=1; break; fi
  done
  (( changed )) || { echo "the picture ($area) did not move while the camera played"; fail=1; }
else
  echo "no X window of the main frame found ('$geometry')"
  fail=1
fi

second=0
# Bounded: a second copy that failed to see the first would keep running.
timeout 120 "$run" "$(basename "$program")" || second=$?
if [[ $second == 124 ]]; then
  echo "the second start did not end"
  stop_program
  restore_key
  exit 1
fi
[[ $second == 0 ]] || { echo "second start: exit $second, not 0"; fail=1; }
timeout 150 "$run" "$watch" window Lensmark.exe LensmarkMainFrame 0 >/dev/null || { echo "first window gone"; fail=1; }

timeout 150 "$run" "$watch" close Lensmark.exe LensmarkMainFrame || fail=1
# A guard against a hang, not a limit on how fast the program closes.
for _ in $(seq 1 1200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not end after its close message"
  stop_program
  restore_key
  exit 1
fi
wait "$pid"
status=$?
[[ $status == 1 ]] || { echo "exit code $status, not 1"; fail=1; }
restore_key
exit $fail
