#!/usr/bin/env bash
# Runs the test program beside gvcamsim on a network of its own (see
# tools/gvcamsim-netns), with the simulator's control lines relayed from
# UDP 127.0.0.1:$KLG_SIM_CTL_PORT. A Windows program runs under a Wine of
# its own inside the namespaces (a copy of the test run's prefix with its
# own wineserver), so that Wine's sockets and adapter list are those of
# the namespace.
# usage: gige_sim_run.sh GVCAMSIM NETNS_SCRIPT [NETNS OPTIONS...] -- PROGRAM [ARGS...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [[ ${1:-} != --inside ]]; then
    sim=$1 netns=$2
    shift 2
    opts=()
    while [[ $# -gt 0 && $1 != -- ]]; do
        opts+=("$1")
        shift
    done
    shift
    [[ -x $sim ]] || { echo "gige_sim_run: no gvcamsim at $sim (build the native preset)" >&2; exit 77; }
    if [[ $1 == *.exe ]]; then
        base=${WINEPREFIX:-$HOME/.wine-lensmark}
        [[ -f $base/system.reg ]] || { echo "gige_sim_run: no Wine prefix at $base" >&2; exit 77; }
        command -v wine >/dev/null 2>&1 || exit 77
    fi
    exec "$netns" --sim "$sim" "${opts[@]}" -- "$0" --inside "$@"
fi
shift
export KLG_SIM_CTL_PORT=39571
/usr/bin/python3 "$here/sim_control_relay.py" "$KLG_SIM_CTL_PORT" "$GVCAMSIM_DIR/relay-ready" &
relay=$!
trap 'kill $relay 2>/dev/null; wait $relay 2>/dev/null' EXIT
tries=0
until [[ -e $GVCAMSIM_DIR/relay-ready ]]; do
    tries=$((tries + 1))
    [[ $tries -gt 500 ]] && { echo "gige_sim_run: the control relay did not start" >&2; exit 1; }
    sleep 0.02
done
if [[ $1 != *.exe ]]; then
    "$@"
    exit $?
fi
base=${WINEPREFIX:-$HOME/.wine-lensmark}
cp -a "$base" "$GVCAMSIM_DIR/prefix"
export WINEPREFIX=$GVCAMSIM_DIR/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -p >/dev/null 2>&1
wineboot >/dev/null 2>&1
"$here/../../scripts/wine-run" "$@"
rc=$?
wineserver -k >/dev/null 2>&1
exit $rc
