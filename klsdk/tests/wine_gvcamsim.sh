#!/usr/bin/env bash
# Runs the Windows test program under a Wine of its own beside gvcamsim,
# with the simulator's registers set as the SDK's peer tests expect them.
# usage: wine_gvcamsim.sh GVCAMSIM_NETNS -- TEST.exe [ARGS...]
set -u
netns=$1
shift 2
exec "$(dirname "$0")/../../testsupport/gige/wine_in_netns.sh" "$netns" -- \
    --ctl "setreg 0x948 0" --ctl "setreg 0x94C 5" --env KLSDK_REGISTERS_SET=1 "$@"
