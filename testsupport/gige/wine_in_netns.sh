#!/usr/bin/env bash
# Runs a Windows program under a Wine of its own inside the camera's network
# namespaces: a copy of the test run's prefix gets its own wineserver there,
# so Wine's sockets and adapter list are the namespace's. Lines for the
# simulator's control socket (--ctl) are sent from inside first, since the
# Windows program cannot run the Linux control client; --env sets a
# variable for the program.
# usage: wine_in_netns.sh GVCAMSIM_NETNS [NETNS OPTIONS...] --
#            [--ctl LINE]... [--env NAME=VALUE]... PROGRAM.exe [ARGS...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
netns=$1
shift
opts=()
while [[ $# -gt 0 && $1 != -- ]]; do
    opts+=("$1")
    shift
done
shift
ctl=()
envs=()
while [[ $# -gt 1 ]]; do
    case $1 in
    --ctl) ctl+=("$2") ;;
    --env) envs+=("$2") ;;
    *) break ;;
    esac
    shift 2
done
base=${WINEPREFIX:-$HOME/.wine-lensmark}
[[ -f $base/system.reg ]] || { echo "wine_in_netns: no Wine prefix at $base" >&2; exit 77; }
command -v wine >/dev/null 2>&1 || exit 77
# The simulator is a Linux program of the native build.
if [[ ! -x $(dirname "$netns")/../build/native/bin/gvcamsim ]] && ! command -v gvcamsim >/dev/null 2>&1; then
    echo "wine_in_netns: no gvcamsim (build the native preset first)" >&2
    exit 77
fi
scratch=$(mktemp -d /tmp/gige-wine.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp -a "$base" "$scratch/prefix"
# shellcheck disable=SC2016
"$netns" "${opts[@]}" -- bash -c '
    run=$1 prefix=$2 lines=$3
    shift 3
    for ((i = 0; i < lines; i++)); do
        "$GVCAMSIM" ctl "$GVCAMSIM_CTL" "$1" > /dev/null || exit 1
        shift
    done
    vars=$1
    shift
    for ((i = 0; i < vars; i++)); do
        export "$1"
        shift
    done
    export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineserver -p >/dev/null 2>&1
    wineboot >/dev/null 2>&1
    "$run" "$@"
    rc=$?
    wineserver -k >/dev/null 2>&1
    exit $rc' bash "$here/../../scripts/wine-run" "$scratch/prefix" ${#ctl[@]} "${ctl[@]}" ${#envs[@]} "${envs[@]}" "$@"
