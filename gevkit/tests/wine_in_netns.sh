#!/usr/bin/env bash
# Runs the Windows test program under a Wine of its own inside the camera's
# network namespaces: a copy of the test run's prefix gets its own
# wineserver there, so Wine's sockets and adapter list are the namespace's.
# usage: wine_in_netns.sh GVCAMSIM_NETNS [NETNS OPTIONS...] -- TEST.exe [ARGS...]
set -u
netns=$1
shift
opts=()
while [[ $# -gt 0 && $1 != -- ]]; do
    opts+=("$1")
    shift
done
shift
base=${WINEPREFIX:-$HOME/.wine-lensmark}
[[ -f $base/system.reg ]] || { echo "wine_in_netns: no Wine prefix at $base" >&2; exit 77; }
command -v wine >/dev/null 2>&1 || exit 77
# The simulator is a Linux program of the native build.
if [[ ! -x $(dirname "$netns")/../build/native/bin/gvcamsim ]] && ! command -v gvcamsim >/dev/null 2>&1; then
    echo "wine_in_netns: no gvcamsim (build the native preset first)" >&2
    exit 77
fi
scratch=$(mktemp -d /tmp/gevkit-wine.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp -a "$base" "$scratch/prefix"
# shellcheck disable=SC2016
"$netns" "${opts[@]}" -- sh -c '
    export WINEPREFIX="$0" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineserver -p >/dev/null 2>&1
    wineboot >/dev/null 2>&1
    wine "$@"
    rc=$?
    wineserver -k >/dev/null 2>&1
    exit $rc' "$scratch/prefix" "$@"
