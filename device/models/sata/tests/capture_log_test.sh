#!/usr/bin/env bash
# The slice-transfer model's capture log as another program sees it: the
# test that assembles a frame writes its log into a folder of this run, and
# the lines are checked here with grep and file.
#   capture_log_test.sh <mirelsata_tests.exe> <wine-run>
set -euo pipefail
exe=$1
wine_run=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/q039.log

LENSMARK_Q039_LOG="Z:${log//\//\\}" "$wine_run" "$exe" --gtest_filter='SataModels.Q039SliceSetupAndAssembly'

fail=0
check() {
  if ! eval "$2"; then
    echo "capture log: $1" >&2
    fail=1
  fi
}
check "no log written" '[[ -s $log ]]'
check "not plain ASCII text" '[[ $(file -b "$log") == "ASCII text"* ]]'
check "NUL bytes in the log" '! grep -qaP "\x00" "$log"'
check "start line" 'grep -qx "Q039 Start - Line Number = 16" "$log"'
# The start line's second part runs on into the first slice's line.
check "ticks line" 'grep -qE "^, the ticks count of per second is: [0-9]+\.[0-9]\(time:[0-9]+\.[0-9]\) Read Flag - duration: -?[0-9]+, the flag is: 2$" "$log"'
check "flag lines" '[[ $(grep -cE "^\(time:[0-9]+\.[0-9]\) Read Flag - duration: -?[0-9]+, the flag is: [12]$" "$log") == 63 ]]'
check "transfer lines" '[[ $(grep -cE "^\(time:[0-9]+\.[0-9]\) Raw readed - duration: -?[0-9]+$" "$log") == 64 ]]'
check "line-number lines" '[[ $(grep -cE "^\(time:[0-9]+\.[0-9]\) Line no: [0-9]+$" "$log") == 64 ]]'
check "last slice" 'grep -qE "^\(time:[0-9]+\.[0-9]\) Line no: 1008$" "$log"'
[[ $fail == 0 ]] && echo "capture log: lines as expected"
exit $fail
