#!/usr/bin/env bash
# Runs the Windows test program under a Wine of its own beside gvcamsim: a
# copy of the test run's prefix gets its own wineserver inside the camera's
# network namespaces. The simulator's registers are set from here first,
# since the Windows program cannot run the Linux control client.
# usage: wine_gvcamsim.sh GVCAMSIM_NETNS -- TEST.exe [ARGS...]
set -u
netns=$1
shift 2
base=${WINEPREFIX:-$HOME/.wine-lensmark}
[[ -f $base/system.reg ]] || { echo "wine_gvcamsim: no Wine prefix at $base" >&2; exit 77; }
command -v wine >/dev/null 2>&1 || exit 77
if [[ ! -x $(dirname "$netns")/../build/native/bin/gvcamsim ]] && ! command -v gvcamsim >/dev/null 2>&1; then
    echo "wine_gvcamsim: no gvcamsim (build the native preset first)" >&2
    exit 77
fi
scratch=$(mktemp -d /tmp/klsdk-wine.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp -a "$base" "$scratch/prefix"
# shellcheck disable=SC2016
"$netns" -- sh -c '
    "$GVCAMSIM" ctl "$GVCAMSIM_CTL" "setreg 0x948 0" > /dev/null &&
        "$GVCAMSIM" ctl "$GVCAMSIM_CTL" "setreg 0x94C 5" > /dev/null || exit 1
    export WINEPREFIX="$0" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" KLSDK_REGISTERS_SET=1
    wineserver -p >/dev/null 2>&1
    wineboot >/dev/null 2>&1
    wine "$@"
    rc=$?
    wineserver -k >/dev/null 2>&1
    exit $rc' "$scratch/prefix" "$@"
