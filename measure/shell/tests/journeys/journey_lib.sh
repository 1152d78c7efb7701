# Helpers for user journeys through the real Lensmark.exe under Wine and X,
# driven by real input events (xdotool). Sourced by each journey script:
#
#   source "$(dirname "$0")/journey_lib.sh"
#   journey_init record "$bin_dir" "$watch_exe"    # fresh prefix, display
#   journey_prefix                                 # boot it, register servers
#   journey_start                                  # the program, camera on
#   journey_main_window                            # J_MAIN: its X window
#   journey_menu MMeasure MToolCheckRuler          # a menu item, by its skin key
#   journey_key Escape; journey_type "12.5"; journey_click 300 200
#   journey_shot "$J_MAIN" main                    # $J_OUT/main.png
#   dialog=$(journey_dialog "Save Ruler")          # a dialog by its title
#   journey_dismiss "$dialog" "Save Ruler"         # Escape, until it is gone
#   journey_close                                  # close box, exit code
#   journey_finish                                 # exit with the verdict
#
# Every wait is bounded (a hung program fails the journey instead of hanging
# the test run) but no result depends on how fast anything is. Artefacts
# (screenshots, the program's debugger output, files it wrote) stay in
# $J_OUT, under the build folder, after the journey.
#
# Checks call journey_fail TEXT, which marks the journey failed and goes on;
# journey_abort TEXT fails and ends it at once. A program that ends by itself
# (a crash above all) ends the journey at the next wait for it, with the
# crash report from its log.

J_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
J_ROOT=$(cd "$J_LIB_DIR/../../../.." && pwd)
J_RUN=$J_ROOT/scripts/wine-run
# WINE_CRASH_STATUS and wine_crash_report: how the runner tells a crash.
source "$J_ROOT/scripts/common.sh"
J_FAILED=0
J_PROGRAM_PID=
J_XVFB_PID=
J_MAIN=
J_TITLE='Lensmark 3.0'
# Bounds of the waits, in seconds: generous, for a loaded machine.
J_WINDOW_WAIT=${LENSMARK_JOURNEY_WAIT:-240}

journey_log() { echo "[journey $J_NAME] $*"; }

# sleep SECONDS: journeys pause hundreds of times, and each process started
# costs milliseconds of its own (more on a loaded machine). Once the journey
# has its folder, a pause is a read that times out on a pipe nothing writes
# to (held open here at both ends), inside the shell; it runs to its end
# whatever signal comes in between.
J_PAUSE_FD=
sleep() {
  if [[ -z $J_PAUSE_FD || $# != 1 || ! $1 =~ ^([0-9]*)(\.([0-9]*))?$ ]]; then
    command sleep "$@"
    return
  fi
  local fraction=${BASH_REMATCH[3]}000000 now left timeout
  local end=$(( ${EPOCHREALTIME/[.,]/} + 10#${BASH_REMATCH[1]:-0} * 1000000 + 10#${fraction:0:6} ))
  while now=${EPOCHREALTIME/[.,]/}; (( now < end )); do
    left=$((end - now))
    printf -v timeout '%d.%06d' $((left / 1000000)) $((left % 1000000))
    read -r -t "$timeout" -u "$J_PAUSE_FD" _
  done
  return 0
}
journey_fail() { echo "[journey $J_NAME] FAILED: $*"; J_FAILED=1; }
journey_abort() { journey_fail "$*"; journey_finish; }

# journey_init NAME BIN_DIR WATCH_EXE: a new, empty prefix in the journey's
# artefact folder ($LENSMARK_JOURNEY_OUT/NAME, by default beside the
# program folder), and an X display (Xvfb of its own when none is set).
journey_init() {
  J_NAME=$1
  J_BIN=$(realpath "$2")
  J_WATCH=$(realpath "$3")
  J_OUT=${LENSMARK_JOURNEY_OUT:-$(dirname "$J_BIN")/journeys}/$J_NAME
  rm -rf "$J_OUT"
  mkdir -p "$J_OUT"
  mkfifo "$J_OUT/pause" && exec {J_PAUSE_FD}<>"$J_OUT/pause"
  export WINEPREFIX=$J_OUT/prefix
  export WINEDEBUG=-all WINEDLLOVERRIDES=$WINE_TEST_OVERRIDES
  # The prefix links the user's folders (Videos, Documents...) to $HOME:
  # files the program saves there stay in the artefacts.
  export HOME=$J_OUT/home
  mkdir -p "$HOME"
  # No sound card: the sound goes to ALSA's null device.
  if ! grep -qs '^ *[0-9]' /proc/asound/cards; then export ALSA_CONFIG_PATH=$J_ROOT/scripts/alsa-null.conf; fi
  trap journey_cleanup EXIT
  # A journey types and clicks into its X display, so in the test command
  # each has one of its own and journeys run side by side; by hand it uses
  # the caller's display when there is one.
  [[ -n ${LENSMARK_JOURNEY_OWN_DISPLAY:-} ]] && unset DISPLAY
  if [[ -z ${DISPLAY:-} ]]; then
    # Xvfb picks a free display number itself and says which.
    local number=$J_OUT/xvfb-display
    : >"$number"
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
    J_XVFB_PID=$!
    for _ in $(seq 1 100); do
      [[ -s $number ]] && break
      kill -0 "$J_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    [[ -s $number ]] || journey_abort "no X display"
    export DISPLAY=":$(head -n 1 "$number")"
  fi
  journey_log "artefacts in $J_OUT (display $DISPLAY)"
}

journey_cleanup() {
  journey_serve_stop
  if [[ -n $J_PROGRAM_PID ]] && kill -0 "$J_PROGRAM_PID" 2>/dev/null; then
    "$J_RUN" taskkill /f /im Lensmark.exe >/dev/null 2>&1
    wait "$J_PROGRAM_PID" 2>/dev/null
  fi
  [[ -n ${WINEPREFIX:-} ]] && wineserver -k >/dev/null 2>&1
  if [[ -n $J_XVFB_PID ]]; then kill "$J_XVFB_PID" 2>/dev/null; fi
  # The prefix is large and rebuilt every time; the artefacts stay.
  [[ -n ${J_OUT:-} ]] && rm -rf "$J_OUT/prefix"
  return 0
}

journey_finish() {
  trap - EXIT
  journey_cleanup
  if (( J_FAILED )); then
    journey_log "failed (artefacts: $J_OUT)"
    exit 1
  fi
  journey_log "passed (artefacts: $J_OUT)"
  exit 0
}

# journey_reg NAME TYPE DATA: a value of the program's settings key.
journey_reg() {
  wine reg add 'HKCU\Software\Mirel\Lensmark Delta' /v "$1" /t "$2" /d "$3" /f >/dev/null 2>&1 ||
    journey_abort "could not set the setting $1"
}

# Boots the prefix, registers the in-process servers the program folder
# lists, and lets the camera play at start.
journey_prefix() {
  # The test run's prepared prefix (booted, fonts, servers registered, no
  # test's settings yet) when it gives one: a copy costs seconds, a boot a
  # minute or more.
  local template=${LENSMARK_JOURNEY_TEMPLATE:-}
  if [[ -n $template && -f $template/system.reg ]] && cp -a "$template" "$WINEPREFIX"; then
    # The copy's user folders (Documents, Videos...) lead to the home of
    # whoever made the template, which journeys running side by side share:
    # they lead to this journey's home instead, as in a prefix of its own.
    local folder
    for folder in "$WINEPREFIX"/drive_c/users/*/*; do
      [[ -L $folder && $(readlink "$folder") == /* ]] && ln -sfn "$HOME" "$folder"
    done
    wineboot >/dev/null 2>&1
    journey_reg PreviewAtRun REG_DWORD 1
    return
  fi
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || journey_abort "wineboot failed"
  # The registry files are written when the prefix's server ends.
  wineserver -w >/dev/null 2>&1
  # The fonts the run command gives its prefix: the user sees the texts, the
  # caption boxes and the Chinese and Japanese glyphs as drawn with them.
  "$J_ROOT/scripts/wine-fonts" || journey_abort "the prefix's fonts could not be set up"
  # A crash ends the program with a backtrace, not a dialog no one clicks.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine_draws_on_the_calling_thread
  local kind file what
  while IFS='|' read -r kind file what; do
    [[ $kind == server ]] || continue
    [[ -f $J_BIN/$file ]] || journey_abort "the program folder lacks $file ($what)"
    "$J_ROOT/scripts/wine-regsvr" "Z:$J_BIN/$file" || journey_abort "registering $file failed"
  done <"$J_BIN/program-files.txt"
  journey_reg PreviewAtRun REG_DWORD 1
}

# journey_start [NAME=VALUE...]: starts the program from its folder, with
# the simulated camera unless LENSMARK_SIMULATED_CAMERA is given otherwise;
# the program's debugger output goes to $J_OUT/program.log. By hand,
# LENSMARK_JOURNEY_PROGRAM_ENV adds settings of the program's environment
# (NAME=VALUE, separated by blanks), for instance the C library's heap checks
# for Wine's Unix side: "LD_PRELOAD=libc_malloc_debug.so.0
# GLIBC_TUNABLES=glibc.malloc.check=3".
journey_start() {
  : >"$J_OUT/program.log"
  local extra=()
  read -r -a extra <<<"${LENSMARK_JOURNEY_PROGRAM_ENV:-}"
  (cd "$J_BIN" && exec env LENSMARK_SIMULATED_CAMERA=14 WINEDEBUG=-all,warn+seh "${extra[@]}" "$@" \
     "$J_RUN" Lensmark.exe >>"$J_OUT/program.log" 2>&1) &
  J_PROGRAM_PID=$!
  # The watcher for the questions that follow, also those asked in subshells.
  if [[ -z $J_SERVE_PID ]] || ! kill -0 "$J_SERVE_PID" 2>/dev/null; then
    journey_serve_start
  fi
}

# journey_window_named REGEX [SECONDS]: waits for a visible window whose
# title matches; prints its id.
journey_window_named() {
  local regex=$1 end=$((SECONDS + ${2:-$J_WINDOW_WAIT})) id
  while (( SECONDS < end )); do
    id=$(xdotool search --onlyvisible --name "$regex" 2>/dev/null)
    id=${id%%$'\n'*}
    if [[ -n $id ]]; then echo "$id"; return 0; fi
    if [[ -n $J_PROGRAM_PID ]] && ! kill -0 "$J_PROGRAM_PID" 2>/dev/null; then return 1; fi
    sleep 0.25
  done
  return 1
}

# journey_running: returns while the program runs; when it has ended by
# itself the journey ends, failed, naming a crash with its report.
journey_running() {
  [[ -z $J_PROGRAM_PID ]] && return 0
  kill -0 "$J_PROGRAM_PID" 2>/dev/null && return 0
  local status=0
  wait "$J_PROGRAM_PID" || status=$?
  J_PROGRAM_PID=
  if [[ $status == "$WINE_CRASH_STATUS" ]]; then
    journey_log "the program's crash report (whole output: $J_OUT/program.log):"
    wine_crash_report "$J_OUT/program.log"
    journey_abort "the program crashed"
  fi
  journey_abort "the program ended by itself with exit code $status"
}

# Waits for the main window; J_MAIN becomes its X window.
journey_main_window() {
  J_MAIN=$(journey_window_named "^${J_TITLE//./\\.}\$") || { journey_running; journey_abort "the main window did not come"; }
  journey_log "main window $J_MAIN"
}

# journey_geometry WINDOW: its place on the screen as WxH+X+Y.
# journey_geometry_into VAR WINDOW puts it in VAR (empty when the window
# is gone) and fails when there is none.
journey_geometry_into() {
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$2" 2>/dev/null)"
  if [[ -n ${WIDTH:-} ]]; then
    printf -v "$1" '%s' "${WIDTH}x${HEIGHT}+${X}+${Y}"
  else
    printf -v "$1" ''
    return 1
  fi
}
journey_geometry() {
  local geometry
  journey_geometry_into geometry "$1" && echo "$geometry"
}

# journey_shot WINDOW NAME: the window as the screen shows it, in
# $J_OUT/NAME.png.
journey_shot() {
  local geometry
  journey_geometry_into geometry "$1"
  if [[ -z $geometry ]] || ! import -window root -crop "$geometry" +repage "$J_OUT/$2.png" 2>/dev/null; then
    journey_fail "no screenshot of $2"
    return 1
  fi
}

# journey_colours WINDOW [WxH+X+Y inside it]: how many colours it shows.
journey_colours() {
  local geometry=${2:-}
  if [[ -z $geometry ]]; then
    geometry=$(journey_geometry "$1")
  else
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
    [[ $geometry =~ ^([0-9]+x[0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
    geometry="${BASH_REMATCH[1]}+$((X + BASH_REMATCH[2]))+$((Y + BASH_REMATCH[3]))"
  fi
  import -window root -crop "$geometry" +repage -format '%k' info: 2>/dev/null
}

# Waits until the main window shows a picture (more than a flat colour).
journey_wait_picture() {
  local waited=0 colours
  while (( waited < J_WINDOW_WAIT )); do
    journey_running
    colours=$(journey_colours "$J_MAIN")
    [[ $colours =~ ^[0-9]+$ ]] && (( colours > 16 )) && return 0
    sleep 1
    waited=$((waited + 1))
  done
  journey_abort "the main window showed no picture"
}

# Input goes to the window the pointer is over and to the focus window:
# both are put on the main window (there is no window manager to do it).
journey_focus() {
  local window=${1:-$J_MAIN}
  xdotool mousemove --window "$window" 40 10 2>/dev/null
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null
}

journey_key() { xdotool key --clearmodifiers --delay 150 "$@"; sleep 0.3; }
# journey_keys KEY...: the keys, in order, with no pause after them, for a
# caller that next waits for what they do (X and the program keep them in
# order however fast they come).
journey_keys() { xdotool key --clearmodifiers --delay 20 "$@"; }
journey_type() { xdotool type --clearmodifiers --delay 60 "$1"; sleep 0.3; }
# journey_click X Y [WINDOW]: a left click at (X, Y) inside the window.
journey_click() {
  xdotool mousemove --window "${3:-$J_MAIN}" "$1" "$2" click 1
  sleep 0.3
}

# journey_menu_positions: where the program's menu puts each item, from its
# resource script (the names are the skin's text keys, e.g. MMeasure
# MToolCheckRuler): "POPUP>ITEM TOP N" a line, TOP the popup's index on the
# menu bar and N the item's index among the popup's items, separators left
# out.
journey_menu_positions() {
  awk '
    /^IDR_MAINFRAME MENU/ { inmenu = 1; top = -1; next }
    inmenu && /^[A-Z_]+ MENU/ { inmenu = 0 }
    !inmenu { next }
    /^    POPUP / { top++; n = -1; current = $2; gsub(/"/, "", current); next }
    /^        MENUITEM SEPARATOR/ { next }
    /^        MENUITEM / {
      n++
      name = $2; gsub(/[",]/, "", name)
      print current ">" name, top, n
    }' "$J_ROOT/measure/shell/res/Lensmark.rc"
}

# Where the menu bar's titles are: "FIRST LAST" columns inside the main
# window, one title a line, read off the screen (text darker than the bar,
# a greyed title's too, on the bar's first 18 rows; words of one title lie
# closer than 9 columns).
journey_menu_titles() {
  local geometry
  geometry=$(journey_geometry "$J_MAIN") || return 1
  [[ $geometry =~ ^([0-9]+)x[0-9]+\+(-?[0-9]+)\+(-?[0-9]+)$ ]] || return 1
  local width=${BASH_REMATCH[1]} x=${BASH_REMATCH[2]} y=${BASH_REMATCH[3]}
  import -window root -crop "${width}x18+${x}+$((y + 1))" +repage png:- 2>/dev/null |
    convert png:- -colorspace gray -threshold 80% -scale "${width}x1!" -depth 8 gray:- 2>/dev/null |
    od -An -tu1 -v | tr -s ' ' '\n' | grep -v '^$' |
    awk '{ x = NR - 1
           if ($1 < 250) { if (!inword) { start = x; inword = 1 } last = x }
           else if (inword && x - last > 8) { print start, last; inword = 0 } }
         END { if (inword) print start, last }'
}

# journey_watch ARGS...: the watcher (lensmark_watch list, shown, gone),
# which sees the program's windows as the program does. Wine without a
# window manager may leave an X window mapped after its window is hidden,
# and may show a new popup in an X window it had before, so the X screen
# alone does not say which windows the program shows.
#
# One watcher answers all of a journey's questions (lensmark_watch serve,
# through two named pipes): a Wine program started for each question costs
# seconds on a loaded machine, and a tour asks hundreds. The journey's own
# shell starts it at its first question (again when it has gone); a question
# asked while none runs, or from a subshell before the first, gets a watcher
# of its own. A watcher that does not answer in time is ended.
J_SERVE_PID= J_SERVE_IN= J_SERVE_OUT=
journey_serve_start() {
  journey_serve_stop
  local dir=$J_OUT/watch
  rm -rf "$dir"
  mkdir -p "$dir" && mkfifo "$dir/in" "$dir/out" || return 1
  # Both ends held here in read-write: no open waits for the other side, and
  # no write fails while the watcher starts or after it has gone.
  exec {J_SERVE_IN}<>"$dir/in" {J_SERVE_OUT}<>"$dir/out"
  WINE_RUN_STREAM=1 "$J_RUN" "$J_WATCH" serve <"$dir/in" >"$dir/out" 2>/dev/null &
  J_SERVE_PID=$!
}
journey_serve_stop() {
  [[ -n $J_SERVE_PID ]] || return 0
  if kill -0 "$J_SERVE_PID" 2>/dev/null; then
    "$J_RUN" taskkill /f /im lensmark_watch.exe >/dev/null 2>&1
    kill "$J_SERVE_PID" 2>/dev/null
  fi
  if [[ $BASHPID == "$$" ]]; then
    exec {J_SERVE_IN}>&- {J_SERVE_OUT}<&-
    wait "$J_SERVE_PID" 2>/dev/null
    J_SERVE_PID=
  fi
}
# journey_ask VAR ARGS...: journey_watch ARGS..., with the answer's lines
# in VAR instead of on the output. Asked from the journey's own shell it
# starts no subshell: each would copy the whole shell, milliseconds of
# processor on a virtual machine, and a tour asks thousands of questions.
journey_ask() {
  local _ask_var=$1 _ask_lines= _ask_line _ask_left _ask_arg _ask_question _ask_end _ask_status
  shift
  if [[ $BASHPID == "$$" && -n ${J_OUT:-} ]] && { [[ -z $J_SERVE_PID ]] || ! kill -0 "$J_SERVE_PID" 2>/dev/null; }; then
    journey_serve_start
  fi
  if [[ -z $J_SERVE_PID ]] || ! kill -0 "$J_SERVE_PID" 2>/dev/null; then
    _ask_lines=$(timeout $((J_WINDOW_WAIT + 60)) "$J_RUN" "$J_WATCH" "$1" Lensmark.exe "${@:2}" 2>/dev/null)
    _ask_status=$?
    printf -v "$_ask_var" '%s' "${_ask_lines//$'\r'/}"
    return $_ask_status
  fi
  _ask_question=$1$'\t'Lensmark.exe _ask_end=$((SECONDS + J_WINDOW_WAIT + 60))
  for _ask_arg in "${@:2}"; do _ask_question+=$'\t'$_ask_arg; done
  printf '%s\n' "$_ask_question" >&"$J_SERVE_IN"
  while _ask_left=$((_ask_end - SECONDS)); (( _ask_left > 0 )) && IFS= read -r -t "$_ask_left" -u "$J_SERVE_OUT" _ask_line; do
    _ask_line=${_ask_line%$'\r'}
    if [[ $_ask_line == "lensmark_watch: end "* ]]; then
      printf -v "$_ask_var" '%s' "${_ask_lines%$'\n'}"
      return "${_ask_line#lensmark_watch: end }"
    fi
    _ask_lines+=$_ask_line$'\n'
  done
  printf -v "$_ask_var" '%s' "${_ask_lines%$'\n'}"
  journey_serve_stop
  return 124
}
journey_watch() {
  local answer status
  journey_ask answer "$@"
  status=$?
  [[ -n $answer ]] && printf '%s\n' "$answer"
  return $status
}

# journey_fields ARRAY LINE: the watcher's line split at its tabs into
# ARRAY, empty fields kept (the first field is index 0).
journey_fields() { IFS=$'\x1f' read -r -a "$1" <<<"${2//$'\t'/$'\x1f'}"; }

# journey_shown CLASS TITLE [SECONDS]: waits for a shown window of the
# program of that class and title ("*" for any); prints its X window.
# journey_shown_into VAR CLASS TITLE [SECONDS] puts it in VAR instead.
journey_shown_into() {
  local _shown_line _shown_fields
  journey_ask _shown_line shown "$2" "$3" $(( ${4:-$J_WINDOW_WAIT} * 1000 )) || return 1
  [[ -n $_shown_line ]] || return 1
  # The X window is the tenth field of the watcher's line.
  journey_fields _shown_fields "${_shown_line%%$'\n'*}"
  printf -v "$1" '%s' "${_shown_fields[9]:-}"
}
journey_shown() {
  local window
  journey_shown_into window "$@" || return 1
  echo "$window"
}

# journey_gone CLASS TITLE [SECONDS]: waits until the program shows no such
# window any more.
journey_gone() { journey_watch gone "$1" "$2" $(( ${3:-$J_WINDOW_WAIT} * 1000 )) >/dev/null; }

# journey_unmapped XWINDOW [SECONDS]: waits until the X window is off the
# screen. One that Wine leaves mapped after its window was hidden is taken
# off (it would cover what the next step looks at), and said so.
journey_unmapped() {
  local end=$((SECONDS + ${2:-10}))
  while (( SECONDS < end )); do
    [[ $(xwininfo -id "$1" 2>/dev/null) == *'Map State: IsViewable'* ]] || return 0
    sleep 0.25
  done
  journey_log "X window $1 stayed on the screen after its window was hidden; taken off"
  xdotool windowunmap "$1" 2>/dev/null
  return 0
}

# journey_texts CLASS: the shown windows inside the program's window of
# that class, one a line: class, control id, text (UTF-8).
journey_texts() { journey_watch texts "$1"; }

# journey_camera_state: what the tool bar says of the camera, as a user
# reads it from its buttons: "recording" (the stop-recording button shown),
# "playing" (the pause button shown), "stopped" (the play button shown).
journey_camera_state() {
  local state
  journey_camera_state_into state
  echo "$state"
}
journey_camera_state_into() {
  local _texts _line _fields _ids=' '
  journey_ask _texts texts LensmarkMainFrame
  while IFS= read -r _line; do
    journey_fields _fields "$_line"
    _ids+="${_fields[1]:-} "
  done <<<"$_texts"
  if [[ $_ids == *" 26 "* ]]; then printf -v "$1" recording
  elif [[ $_ids == *" 28 "* ]]; then printf -v "$1" playing
  elif [[ $_ids == *" 27 "* ]]; then printf -v "$1" stopped
  else printf -v "$1" unknown
  fi
}

# journey_await_camera STATE [SECONDS]: waits until the tool bar shows the
# camera in that state; a key pressed before the program has taken the
# last one would otherwise act on the state before it.
journey_await_camera() {
  local end=$((SECONDS + ${2:-$J_WINDOW_WAIT})) state
  while (( SECONDS < end )); do
    journey_camera_state_into state
    [[ $state == "$1" ]] && return 0
    sleep 0.5
  done
  journey_log "the camera stayed $state, not $1"
  return 1
}

# journey_record SECONDS: a recording of about that long, as a user makes
# one: F11 stops the camera, F2 records (playing it again), F2 stops; the
# recording is then offered for saving.
journey_record() {
  journey_focus
  journey_key F11
  journey_await_camera stopped || journey_abort "F11 did not stop the camera"
  journey_focus
  journey_key F2
  journey_await_camera recording || journey_abort "F2 did not start a recording"
  sleep "$1"
  journey_focus
  journey_key F2
}

# journey_titled TITLE [SECONDS]: waits for a shown top-level window of the
# program with that title, compared here (any language, as UTF-8); prints
# its X window.
journey_titled() {
  local title=$1 end=$((SECONDS + ${2:-$J_WINDOW_WAIT})) windows line fields
  while (( SECONDS < end )); do
    journey_ask windows list
    while IFS= read -r line; do
      journey_fields fields "$line"
      if [[ ${fields[1]:-} == "$title" && ${fields[6]:-} == shown && -n ${fields[9]:-} ]]; then
        echo "${fields[9]}"
        return 0
      fi
    done <<<"$windows"
    sleep 0.3
  done
  return 1
}

# journey_dialog TITLE [SECONDS]: waits for the program's window of that
# title; prints its X window.
journey_dialog() { journey_shown '*' "$1" "${2:-$J_WINDOW_WAIT}"; }

# journey_dismiss XWINDOW TITLE: closes the dialog as a user does, with
# Escape (pressed again when it stays), and waits until it is gone from the
# program and from the screen.
journey_dismiss() {
  local attempt
  for attempt in 1 2 3; do
    journey_focus "$1"
    journey_keys Escape
    if journey_gone '*' "$2" 30; then
      journey_unmapped "$1"
      return 0
    fi
    journey_log "\"$2\" is still open after Escape (attempt $attempt)"
  done
  return 1
}

# journey_diagnose NAME: what a failed step leaves to look at: the screen
# (NAME.png), the program's windows in the log and the stacks of its
# threads (NAME-threads.txt).
journey_diagnose() {
  import -window root "$J_OUT/$1.png" 2>/dev/null
  local windows pid
  windows=$(journey_watch list)
  journey_log "the program's windows (class, title, left, top, width, height, state, process, X window):"
  echo "$windows"
  pid=$(awk -F'\t' '$1 == "LensmarkMainFrame" { print $9; exit }' <<<"$windows")
  [[ -n $pid ]] || return 0
  # A debugger that ends while attached takes the program with it, so
  # winedbg is never stopped: it is waited for a while and otherwise left
  # to detach by itself once its stacks are written, however slow the
  # machine (the program then answers again; the prefix's end stops it).
  printf 'bt all\ndetach\nquit\n' | winedbg "$pid" >"$J_OUT/$1-threads.txt" 2>&1 &
  local debugger=$! waited=0
  while kill -0 "$debugger" 2>/dev/null && (( waited < 1200 )); do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -0 "$debugger" 2>/dev/null && journey_log "winedbg is still writing $1-threads.txt; left to finish"
  # The same threads inside Wine's own libraries, where the stacks above end.
  local process
  for process in $(pgrep -f 'Lensmark\.exe'); do
    tr '\0' '\n' <"/proc/$process/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
    command -v gdb >/dev/null &&
      timeout 120 gdb -p "$process" -batch -ex 'thread apply all bt 25' >"$J_OUT/$1-unix-threads.txt" 2>&1
  done
}

# journey_try_menu POPUP ITEM: chooses a menu item as a user does: a click
# on the popup's title in the menu bar, then down to the item with the
# keyboard and Enter. The popup must show before the item is chosen and
# close after it (a click or key on a busy program can be lost); else the
# menu is closed with Escape and tried again. Non-zero when it never opened.
# With J_MENU_SHOT set, the popup as it opened (no item highlighted) is
# photographed into that file; with J_MENU_HOOK set, that command runs while
# the item is highlighted, before Enter.
journey_try_menu() {
  local position top item attempt titles first last popup downs=() n
  # The resource script is read once: every item's place, "POPUP ITEM TOP N".
  if [[ -z ${J_MENU_READ:-} ]]; then
    declare -gA J_MENU_POSITIONS=()
    local key
    while read -r key position; do
      [[ -n ${J_MENU_POSITIONS[$key]:-} ]] || J_MENU_POSITIONS[$key]=$position
    done < <(journey_menu_positions)
    J_MENU_READ=1
  fi
  position=${J_MENU_POSITIONS["$1>$2"]:-}
  [[ -n $position ]] || journey_abort "no menu item $1 > $2"
  read -r top item <<<"$position"
  for ((n = 0; n <= item; n++)); do downs+=(Down); done
  for attempt in 1 2 3; do
    # The bar's titles stay where they are for the program's life: read
    # once, and again after a failed try.
    if (( attempt > 1 )) || [[ ${J_MENU_TITLES_OF:-} != "$J_PROGRAM_PID" ]]; then
      mapfile -t J_MENU_TITLES < <(journey_menu_titles)
      J_MENU_TITLES_OF=$J_PROGRAM_PID
    fi
    titles=("${J_MENU_TITLES[@]}")
    (( ${#titles[@]} > top )) || journey_abort "the menu bar shows ${#titles[@]} titles, not the $1 menu"
    read -r first last <<<"${titles[top]}"
    # Each input below is followed by a wait for what it does (the popup
    # shown, the item's status line, the popup gone), not by a pause.
    xdotool mousemove --window "$J_MAIN" $(( (first + last) / 2 )) 10 click 1
    if journey_shown_into popup '#32768' '*' 20; then
      if [[ -n ${J_MENU_SHOT:-} ]]; then
        # Shown is not yet painted.
        sleep 0.3
        local geometry
        journey_geometry_into geometry "$popup"
        [[ -n $geometry ]] && import -window root -crop "$geometry" +repage "$J_MENU_SHOT" 2>/dev/null
      fi
      # Opened by the mouse, the popup has no item chosen yet.
      journey_keys "${downs[@]}"
      [[ -n ${J_MENU_HOOK:-} ]] && "$J_MENU_HOOK"
      journey_keys Return
      if journey_gone '#32768' '*' 20; then
        journey_unmapped "$popup"
        return 0
      fi
      journey_log "the $1 menu stayed open after its item was chosen (attempt $attempt)"
    else
      journey_log "the $1 menu did not open (attempt $attempt)"
    fi
    journey_diagnose "menu-$1-$attempt"
    # A program that answers nothing is not tried again.
    journey_responds || return 1
    journey_key Escape Escape
    journey_gone '#32768' '*' 20 || true
  done
  return 1
}

# journey_menu POPUP ITEM: journey_try_menu, and the journey ends when the
# menu never opened.
journey_menu() { journey_try_menu "$@" || journey_abort "the $1 menu did not open"; }

# Whether the program's window thread still answers (a message sent to the
# main window, bounded). A program that is gone ends the journey.
journey_responds() {
  journey_running
  journey_watch responds LensmarkMainFrame 30000 >/dev/null
}

# Ends a program that no longer answers and starts it again, as a user
# would; J_MAIN becomes the new main window.
journey_restart() {
  "$J_RUN" taskkill /f /im Lensmark.exe >/dev/null 2>&1
  wait "$J_PROGRAM_PID" 2>/dev/null
  J_PROGRAM_PID=
  journey_start
  journey_main_window
  journey_wait_picture
}

# The message boxes the program shows, as lines of caption TAB text (each
# box is answered with its first button); empty when none came in SECONDS.
journey_boxes() { journey_watch boxes 1 "$(( ${1:-5} * 1000 ))" 2>/dev/null; }

# Closes the main window as its close box would and waits for the end;
# J_EXIT becomes the exit code ("hung" when it had to be stopped, "crashed"
# when it crashed, with the report in the log).
journey_close() {
  journey_running
  # Through the journey's watcher (a Wine program started for it alone
  # costs seconds on a loaded machine); bounded like every question to it.
  journey_watch close LensmarkMainFrame >/dev/null 2>&1 ||
    journey_fail "the close message did not reach the main window"
  local waited=0
  while kill -0 "$J_PROGRAM_PID" 2>/dev/null && (( waited < 1200 )); do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$J_PROGRAM_PID" 2>/dev/null; then
    "$J_RUN" taskkill /f /im Lensmark.exe >/dev/null 2>&1
    wait "$J_PROGRAM_PID" 2>/dev/null
    J_EXIT=hung
  else
    wait "$J_PROGRAM_PID"
    J_EXIT=$?
    if [[ $J_EXIT == "$WINE_CRASH_STATUS" ]]; then
      J_EXIT=crashed
      wine_crash_report "$J_OUT/program.log"
    elif [[ $J_EXIT == 137 ]]; then
      # Killed: on a loaded machine Wine's server kills a process whose
      # threads are slow to go after it ended; what counts is the end the
      # program itself reported, when it did.
      local ended
      ended=$(grep -a -o 'Lensmark: the program ends with -\?[0-9]*' "$J_OUT/program.log" | tail -1)
      if [[ -n $ended ]]; then
        J_EXIT=${ended##* }
        journey_log "the process was killed after the program ended with $J_EXIT"
      fi
    fi
  fi
  J_PROGRAM_PID=
}

# journey_unix_path WINDOWS_PATH: where a path the program names lies here.
journey_unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
