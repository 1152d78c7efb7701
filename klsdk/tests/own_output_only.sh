#!/bin/sh
# Runs a client program and fails when its standard output carries any line
# the client did not print itself (each of its own lines carries PREFIX).
# Usage: own_output_only.sh PREFIX PROGRAM [ARGS...]
prefix=$1
shift
out=$(mktemp) || exit 1
"$@" >"$out"
rc=$?
cat "$out"
foreign=$(grep -v -c -F -e "$prefix" "$out")
rm -f "$out"
if [ "$rc" -ne 0 ]; then
    exit "$rc"
fi
if [ "$foreign" -ne 0 ]; then
    echo "own_output_only: $foreign line(s) on standard output not printed by the client" >&2
    exit 1
fi
exit 0
