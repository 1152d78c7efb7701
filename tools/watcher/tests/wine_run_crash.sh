#!/usr/bin/env bash
# The Wine runner tells a crash from a normal end: a program that crashed
# ends it with $WINE_CRASH_STATUS and a line naming the crash, whatever
# status Wine gave (0 or 1 are common), on a terminal as well as through
# files; a program's own status passes through unchanged, also when Wine
# killed the process after the program had ended (its Unix side slow to go
# on a busy machine), while a program killed before its end stays killed.
#   wine_run_crash.sh CRASH_PROBE_EXE
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
source "$root/scripts/common.sh"
run=$root/scripts/wine-run
probe=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-run-crash.XXXXXX")
runner=
trap '[[ -n $runner ]] && kill "$runner" 2>/dev/null; rm -rf "$work"' EXIT
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-lensmark}
# A crash must end with a report on the error output, not a dialog.
wine_crashes_end_quietly

# An exit handler of the probe's Unix side that takes longer than the
# moment the Wine server waits for a process whose program has ended: the
# server then kills it, as it does on a loaded machine. (The other
# processes that inherit it, the runner's shell and its tools, Wine's
# server, end at once.)
cat >"$work/slow_end.c" <<'C'
#include <fcntl.h>
#include <string.h>
#include <unistd.h>
static int slow;
__attribute__((constructor)) static void arm(void)
{
    char line[4096];
    int fd = open("/proc/self/cmdline", O_RDONLY);
    ssize_t n = fd < 0 ? 0 : read(fd, line, sizeof line - 1);
    if (fd >= 0)
        close(fd);
    for (ssize_t i = 0; i < n; ++i)
        if (!line[i])
            line[i] = ' ';
    line[n > 0 ? n : 0] = 0;
    char exe[4096];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[length > 0 ? length : 0] = 0;
    slow = strstr(line, "crash_probe") != NULL && strstr(exe, "/wine64") != NULL;
}
__attribute__((destructor)) static void linger(void)
{
    if (slow)
        sleep(4);
}
C
cc -shared -fPIC -o "$work/slow_end.so" "$work/slow_end.c" || { echo "FAILED: cannot build the slow end"; exit 1; }

# mode arguments | how the runner's output is read | how the process ends |
# expected status
cases=(
  "exit 1|pipe|normal|1"
  "fault|pipe|normal|$WINE_CRASH_STATUS"
  "thread-fault|pipe|normal|$WINE_CRASH_STATUS"
  "abort|pipe|normal|$WINE_CRASH_STATUS"
  "exit 1|terminal|normal|1"
  "abort|terminal|normal|$WINE_CRASH_STATUS"
  "thread-fault|terminal|normal|$WINE_CRASH_STATUS"
  "exit 5|pipe|killed by Wine after its end|5"
  "exit 0|terminal|killed by Wine after its end|0"
  "hang|pipe|killed before its end|137"
)
fail=0
for entry in "${cases[@]}"; do
  IFS='|' read -r mode how end expected <<<"$entry"
  slow=()
  [[ $end == "killed by Wine after its end" ]] && slow=(env LD_PRELOAD="$work/slow_end.so")
  # shellcheck disable=SC2086
  if [[ $end == "killed before its end" ]]; then
    "$run" "$probe" $mode >"$work/out" 2>&1 &
    runner=$!
    # The program's process is the runner's child that has become Wine (the
    # runner's own subshells are its children too).
    program=
    for _ in $(seq 1 600); do
      for program in $(pgrep -P "$runner"); do
        [[ $(readlink "/proc/$program/exe" 2>/dev/null) == */wine64* ]] && break 2
      done
      program=
      sleep 0.1
    done
    [[ -n $program ]] && kill -KILL "$program"
    wait "$runner"
    status=$?
    runner=
  elif [[ $how == terminal ]]; then
    # script(1) gives the runner a terminal as its output.
    script -qec "$(printf '%q ' "${slow[@]}" "$run" "$probe" $mode)" /dev/null >"$work/out" 2>&1 </dev/null
    status=$?
  else
    "${slow[@]}" "$run" "$probe" $mode >"$work/out" 2>&1
    status=$?
  fi
  said_crash=0
  grep -aq 'wine-run: .* crashed' "$work/out" && said_crash=1
  should_say=0
  [[ $expected == "$WINE_CRASH_STATUS" ]] && should_say=1
  if [[ $status != "$expected" || $said_crash != "$should_say" ]]; then
    echo "FAILED: crash_probe $mode ($how, $end): status $status, expected $expected; crash named: $said_crash"
    tail -n 5 "$work/out"
    fail=1
  else
    echo "ok: crash_probe $mode ($how, $end): status $status"
  fi
done
exit $fail
