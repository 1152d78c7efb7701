#!/usr/bin/env bash
# How long the measuring program takes under Wine from its process start to
# its main window and to the first live picture in it, and how much memory it
# holds at its peak, beside two yardsticks: Wine's own Notepad (a trivial
# Wine window program) and d3d_yardstick (a bare Direct3D 9 window drawing
# one picture: Wine's own cost of the Direct3D stack). The three start in
# interleaved rounds (each on a fresh Wine server, so all pay Wine's own
# start) and the medians and their ratios are printed with the machine's
# load, then where the time and the memory go:
#
# - the phases of Lensmark's start, from the marks it writes when
#   LENSMARK_STARTUP_LOG asks (measure/shell/include/measure/shell/StartupLog.h): seconds
#   from the process start to the end of each step, the step's own time and
#   the working set when it ended (what the step added is what it holds, or
#   what it made Wine load), and in the first round what each step added by
#   owner (the process's smaps taken as each mark appears);
# - the resident set of each program two seconds after its first picture,
#   split by what holds it (/proc/PID/smaps): each module's image (ours, by
#   the module list the program writes; Wine's own DLLs and Unix libraries
#   by file), fonts, the Unix heap and anonymous memory (the Windows heaps,
#   stacks, frame buffers and surfaces); the yardstick's column is Wine's
#   own share of a Direct3D program;
# - Lensmark's resident set after PLAY_SECONDS (default 60) of playing beside
#   its peak at start, and what grew between the two.
#
# A developer's tool and the test command's --bench report: it reports and
# never fails on a figure.
#
#   tools/startup/measure_startup.sh [ROUNDS]      (default 5)
#
# Environment: LENSMARK_SIMULATED_CAMERA as for scripts/run (default 14, the
# simulated Sablon USB camera; empty: the real enumeration of every camera
# kind, and no picture is waited for), WARM=1 keeps one Wine server running
# across the rounds, booted before the first (only the programs start: what
# is left of the difference is the programs' own start), KEEP=1 keeps the prefix
# (build/startup-prefix, made on the first run like the run command's),
# STARTUP_WAIT bounds each wait (default 240 s), PLAY_SECONDS as above (0:
# no minute of playing). Needs the built program
# (scripts/run builds it) and Xvfb, xdotool and ImageMagick.
#
# Signals: the main window is the visible X window titled "Lensmark 3.0"
# (Notepad's "Untitled - Notepad", the Direct3D yardstick's "D3D yardstick");
# the first picture is the first moment the view's picture area shows more
# than a handful of colours (the view is one flat colour until the camera's
# first frame is drawn), for the Direct3D yardstick the title it takes once
# it presented. Peak memory is the process's VmHWM two seconds after.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
cd "$ROOT"

ROUNDS=${1:-5}
WAIT=${STARTUP_WAIT:-240}
PLAY=${PLAY_SECONDS:-60}
BIN=$ROOT/build/win64/bin
[[ -f $BIN/Lensmark.exe && -f $BIN/d3d_yardstick.exe ]] ||
  { echo "build the targets lensmark_runtime and d3d_yardstick first" >&2; exit 1; }
program_folder_check "$BIN" >/dev/null || { echo "the program folder is incomplete: build lensmark_runtime" >&2; exit 1; }
export LENSMARK_SIMULATED_CAMERA=${LENSMARK_SIMULATED_CAMERA-14}

XVFB_PID=
OUT=$(mktemp -d)
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null
  [[ ${KEEP:-0} == 1 ]] || rm -rf "$ROOT/build/startup-prefix"
  rm -rf "$OUT"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and says which.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$OUT/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 1 100); do
  [[ -s $OUT/display ]] && break
  sleep 0.1
done
[[ -s $OUT/display ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$OUT/display")"

export WINEPREFIX=$ROOT/build/startup-prefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
grep -qs '^ *[0-9]' /proc/asound/cards || export ALSA_CONFIG_PATH=$ROOT/scripts/alsa-null.conf
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "[startup] making the prefix $WINEPREFIX (once; KEEP=1 keeps it)"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  scripts/wine-fonts
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  for setting in $(x_display_settings); do
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v "${setting%%=*}" /t REG_SZ /d "${setting#*=}" /f >/dev/null 2>&1
  done
  while read -r server; do
    wine regsvr32 /s "Z:$server" >/dev/null 2>&1 || { echo "registering $server failed" >&2; exit 1; }
  done < <(program_servers "$BIN")
  wine reg add 'HKCU\Software\Mirel\Lensmark Delta' /v PreviewAtRun /t REG_DWORD /d 1 /f >/dev/null 2>&1
  wineserver -w
fi

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# The program's own process: Wine names it after the executable (the
# kernel keeps 15 characters of a name).
process_of() {
  local pid
  for pid in $(pgrep -x "${1:0:15}" || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && { echo "$pid"; return; }
  done
}

# sample_steps BASE PROCESS_NAME: takes the process's smaps each time its
# start-up log gains a mark, as BASE.stepN.smaps (N marks written), until
# the first frame's.
sample_steps() {
  local base=$1 process=$2 seen=0 count pid=
  while :; do
    [[ -n $pid ]] || pid=$(process_of "$process") || pid=
    count=$(grep -c '^mark ' "$base.marks" 2>/dev/null) || count=0
    if [[ -n $pid ]] && (( count > seen )); then
      cat "/proc/$pid/smaps" >"$base.step$count.smaps" 2>/dev/null || true
      seen=$count
      grep -q ' first-frame$' "$base.marks" && return
    fi
    sleep 0.02
  done
}

# Where the view shows the picture's upper left part, as WxH+X+Y on the
# screen: clear of the waiting dialog in the middle of the screen, whose
# animation would pass for a picture.
picture_part_of() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  [[ -n ${WIDTH:-} ]] || return 1
  echo "$((WIDTH / 5))x$((HEIGHT / 5))+$((X + WIDTH * 3 / 20))+$((Y + HEIGHT * 3 / 25))"
}

# run_one NAME ROUND TITLE PICTURE COMMAND...: prints "window picture
# peak_kB minute_kB" (seconds from the start; "-" for what did not come).
# PICTURE: 0 (none waited for), "screen" (colours in the view) or the title
# that tells it. Leaves in $OUT: NAME-ROUND.t0 (the start), .marks (what the
# program wrote of its start), .smaps (two seconds after the picture) and,
# for a program with a picture on the screen, .minute.smaps (after PLAY
# seconds of it).
run_one() {
  local name=$1 round=$2 title=$3 picture=$4 t0 window= shown=- seen=- pid= hwm=- minute=- end part colours
  shift 4
  local base=$OUT/$name-$round
  [[ ${WARM:-0} == 1 ]] || { wineserver -k >/dev/null 2>&1 || true; wineserver -w 2>/dev/null || true; }
  t0=$(now)
  echo "$t0" >"$base.t0"
  (cd "$BIN" && LENSMARK_STARTUP_LOG="Z:${base//\//\\}.marks" exec "$ROOT/scripts/wine-run" "$@" >"$base.log" 2>&1) &
  local runner=$! sampler=
  if [[ $name == Lensmark && $round == 1 ]]; then
    sample_steps "$base" "$(basename "$1" .exe).exe" &
    sampler=$!
  fi
  end=$((SECONDS + WAIT))
  while (( SECONDS < end )) && kill -0 "$runner" 2>/dev/null; do
    if [[ -z $window ]]; then
      window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1) || true
      [[ -n $window ]] && shown=$(elapsed "$t0" "$(now)")
      [[ -n $window && $picture == 0 ]] && break
    elif [[ $picture == screen ]]; then
      part=$(picture_part_of "$window") || part=
      colours=$(import -window root -crop "$part" +repage -format '%k' info: 2>/dev/null) || colours=0
      if [[ $colours =~ ^[0-9]+$ ]] && (( colours > 16 )); then
        seen=$(elapsed "$t0" "$(now)")
        break
      fi
    elif [[ -n $(xdotool search --onlyvisible --name "$picture" 2>/dev/null | head -1) ]]; then
      seen=$(elapsed "$t0" "$(now)")
      break
    fi
    sleep 0.05
  done
  # Settled: what it holds once its picture runs.
  sleep 2
  if [[ -n $sampler ]]; then
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
  fi
  pid=$(process_of "$(basename "$1" .exe).exe")
  if [[ -n $pid ]]; then
    hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
    cat "/proc/$pid/smaps" >"$base.smaps" 2>/dev/null
    # And once the camera has played a while.
    if [[ $picture == screen && $seen != - ]] && (( PLAY > 0 )); then
      sleep "$PLAY"
      minute=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
      cat "/proc/$pid/smaps" >"$base.minute.smaps" 2>/dev/null
    fi
  fi
  if [[ ${WARM:-0} == 1 ]]; then
    [[ -n $pid ]] && kill "$pid" 2>/dev/null
  else
    wineserver -k >/dev/null 2>&1 || true
  fi
  wait "$runner" 2>/dev/null || true
  echo "$shown $seen ${hwm:--} ${minute:--}"
}

median() { { grep -v '^-$' || true; } | sort -g | awk '{v[NR] = $1} END {if (!NR) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

want_picture=screen
[[ -n $LENSMARK_SIMULATED_CAMERA ]] || want_picture=0
echo "[startup] display $DISPLAY, prefix $WINEPREFIX, camera ${LENSMARK_SIMULATED_CAMERA:-real enumeration}," \
     "$ROUNDS rounds, $([[ ${WARM:-0} == 1 ]] && echo "one Wine server throughout" || echo "a fresh Wine server each start")"
# A warm server has booted the prefix (its services and desktop run) before
# the first round.
if [[ ${WARM:-0} == 1 ]]; then
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 || true
fi
: >"$OUT/Lensmark"
: >"$OUT/notepad"
: >"$OUT/d3d"
one() {
  case $1 in
    Lensmark) run_one Lensmark "$2" '^Lensmark 3\.0$' "$want_picture" Lensmark.exe ;;
    notepad) run_one notepad "$2" 'Notepad$' 0 notepad ;;
    d3d) run_one d3d "$2" '^D3D yardstick' '^D3D yardstick: presented$' d3d_yardstick.exe ;;
  esac >>"$OUT/$1"
}
for round in $(seq 1 "$ROUNDS"); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  # Each round starts with another of the three, so that none always meets
  # the same load.
  case $((round % 3)) in
    1) order=(Lensmark notepad d3d) ;;
    2) order=(notepad d3d Lensmark) ;;
    0) order=(d3d Lensmark notepad) ;;
  esac
  for name in "${order[@]}"; do one "$name" "$round"; done
  read -r w p m l < <(tail -n 1 "$OUT/Lensmark")
  read -r tw _ tm _ < <(tail -n 1 "$OUT/notepad")
  read -r dw dp dm _ < <(tail -n 1 "$OUT/d3d")
  echo "[startup] round $round (load $load): Lensmark window $w s, picture $p s, peak $m kB, playing $l kB;" \
       "Notepad window $tw s, peak $tm kB; D3D yardstick window $dw s, picture $dp s, peak $dm kB"
done

column() { awk -v c="$2" '{print $c}' "$1" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { if (k == "-") print "-"; else printf "%.0f", k / 1024 }'; }
w=$(column "$OUT/Lensmark" 1); p=$(column "$OUT/Lensmark" 2); m=$(column "$OUT/Lensmark" 3); l=$(column "$OUT/Lensmark" 4)
tw=$(column "$OUT/notepad" 1); tm=$(column "$OUT/notepad" 3)
dw=$(column "$OUT/d3d" 1); dp=$(column "$OUT/d3d" 2); dm=$(column "$OUT/d3d" 3)
echo "[startup] medians of $ROUNDS rounds (load now $(cut -d' ' -f1-3 /proc/loadavg)):"
echo "[startup]   main window:   Lensmark $w s, Notepad $tw s, D3D yardstick $dw s;" \
     "ratios $(ratio "$w" "$tw") to Notepad, $(ratio "$w" "$dw") to the D3D yardstick"
echo "[startup]   first picture: Lensmark $p s, D3D yardstick $dp s; ratios $(ratio "$p" "$tw") to Notepad's" \
     "window, $(ratio "$p" "$dp") to the D3D yardstick's picture"
echo "[startup]   peak memory:   Lensmark $(mib "$m") MiB, Notepad $(mib "$tm") MiB, D3D yardstick $(mib "$dm") MiB;" \
     "ratios $(ratio "$m" "$tm") to Notepad, $(ratio "$m" "$dm") to the D3D yardstick"
echo "[startup]   playing:       Lensmark $(mib "$l") MiB resident after $PLAY s of its picture, $(ratio "$l" "$m") of its peak"
# Where the time and the memory go; the memory medians stay in
# build/startup-memory.tsv, and the next report shows what changed since.
python3 "$ROOT/tools/startup/startup_tables.py" "$OUT" "$BIN" "${STARTUP_MEMORY_LAST-$ROOT/build/startup-memory.tsv}" ||
  echo "[startup] the tables could not be made" >&2
