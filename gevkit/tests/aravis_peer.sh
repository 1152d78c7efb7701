#!/bin/sh
# arv-tool-0.8 as the outside judge: inside the camera's namespaces it lists
# the simulated camera and dumps its description first, then the test
# program checks that the GigE transport sees the same.
# usage: aravis_peer.sh GVCAMSIM NETNS_SCRIPT TEST_PROGRAM
set -u
sim=$1 netns=$2 tests=$3
if [ "${4:-}" != "--inside" ]; then
    command -v arv-tool-0.8 > /dev/null || { echo "aravis_peer: arv-tool-0.8 is not installed"; exit 77; }
    exec "$netns" --sim "$sim" --vendor Acme --model M-100 --serial SN4242 -- "$0" "$@" --inside
fi
arv() { timeout 60 arv-tool-0.8 "$@"; }
GEVKIT_ARV_LIST=$(arv | grep SN4242)
arv -a "$GVCAMSIM_IP" genicam > "$GVCAMSIM_DIR/dump.xml"
GEVKIT_ARV_DUMP=$GVCAMSIM_DIR/dump.xml
export GEVKIT_ARV_LIST GEVKIT_ARV_DUMP
exec "$tests" --gtest_filter='GigEAravis*'
