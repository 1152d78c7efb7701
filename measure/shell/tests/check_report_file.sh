#!/usr/bin/env bash
# The measurement text file as outside tools read it: `file` knows it for
# UTF-16 with CRLF line ends, and `iconv` gives back the report's lines.
# Runs the text-file test with a folder of its own to write a copy into.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
LENSMARK_REPORT_OUT="Z:$work" "$root/scripts/wine-run" "$1" --gtest_filter=MeasureExportFile.* >/dev/null
f=$work/report.txt
fail=0
check() {  # what, command output, extended regex it must match
  if ! grep -Eq "$3" <<<"$2"; then echo "$1: '$2' does not match '$3'" >&2; fail=1; fi
}
check type "$(file -b "$f")" 'UTF-16, little-endian.*CRLF line terminators'
text=$(iconv -f UTF-16 -t UTF-8 "$f" | tr -d '\r')
check "date and time" "$(sed -n 1p <<<"$text")" '^[0-9]{1,4}[/.-][0-9]{1,2}[/.-][0-9]{1,4} ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]'
check "extra value" "$(sed -n 2p <<<"$text")" '^Operator: Ann$'
check "scale" "$(sed -n 3p <<<"$text")" '^Scale: 0\.125 mm/px, Power: 2\.50$'
check "element" "$(sed -n 5,9p <<<"$text" | paste -sd'|')" '^L1\|1\.250 mm\|1: \(1\.000, 2\.000\) mm\|2: \(5\.500, 6\.250\) mm\|$'
exit $fail
