#!/bin/sh
# scripts/kit-exports over a kit of two small libraries that break each of
# its rules once: fixa exports a helper no header declares and no library
# takes, and the header declares a function no library exports. Those two
# are reported and nothing else: a class another kit library takes part of
# crosses whole, and Detail declarations are no one's to call.
# usage: check.sh SOURCE_DIR WORK_DIR
set -u
src=$(cd "$(dirname "$0")" && pwd)
root=$1
work=$2
rm -rf "$work"
mkdir -p "$work/prefix/lib" "$work/prefix/include/lensmark/fix"
cp "$src/Fix.h" "$work/prefix/include/lensmark/fix/"
# fixb declares its own function in no header: it is listed in the header
# it is given, the way a kit library's entry points are.
printf '#pragma once\n#include "fix/Fix.h"\nFIX_API int fixTwice(int value);\n' >"$work/prefix/include/lensmark/fix/Twice.h"
lib=$work/prefix/lib
c++ -std=c++17 -shared -fPIC -fvisibility=hidden -o "$lib/libfixa.so.1" -Wl,-soname,libfixa.so.1 "$src/fixa.cpp" || exit 1
ln -s libfixa.so.1 "$lib/libfixa.so"
c++ -std=c++17 -shared -fPIC -fvisibility=hidden -o "$lib/libfixb.so.1" -Wl,-soname,libfixb.so.1 \
    -Wl,-rpath,'$ORIGIN' "$src/fixb.cpp" -L"$lib" -lfixa || exit 1
out=$("$root/scripts/kit-exports" "$work/prefix")
status=$?
echo "$out"
fail() { echo "kit_exports_fixture: $*"; exit 1; }
[ $status -eq 1 ] || fail "exit status $status, not 1"
echo "$out" | grep -q '^    neither declared in an installed header nor taken by another kit library: fixHelper(int)$' \
    || fail "the undeclared helper is not reported"
echo "$out" | grep -q '^    fixMissing(int) (fix/Fix.h)$' || fail "the declared function no library exports is not reported"
[ "$(echo "$out" | grep -c '^    ')" -eq 2 ] || fail "reports other than the two"
echo "kit_exports_fixture: ok"
