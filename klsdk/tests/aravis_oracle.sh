#!/bin/sh
# arv-tool-0.8 judges the engine's values on gvcamsim (inside
# tools/gvcamsim-netns), twice: with gvcamsim's own description and with the
# description of arv-fake-gv-camera-0.8, dumped from the fake camera on the
# loopback of a network namespace of its own.
# usage: aravis_oracle.sh GVCAMSIM NETNS_SCRIPT TEST_PROGRAM
set -u
sim=$1 netns=$2 tests=$3
case "${4:-}" in
--inside)
    # Only gvcamsim's own description has a register it lets clients write.
    KLSDK_WRITE_FEATURE=${KLSDK_WRITE_FEATURE:-} KLSDK_ARAVIS=1 exec "$tests" --gtest_filter='GigEPeer.Aravis*' ;;
--dump)
    ip link set lo up || exit 1
    arv-fake-gv-camera-0.8 -i 127.0.0.1 > /dev/null 2>&1 &
    fake=$!
    trap 'kill $fake 2>/dev/null' EXIT
    # The camera answers once its sockets are bound.
    tries=0
    until timeout 5 arv-tool-0.8 -a 127.0.0.1 genicam > "$5" 2>/dev/null && [ -s "$5" ]; do
        tries=$((tries + 1))
        [ $tries -gt 20 ] && { echo "aravis_oracle: the fake camera did not answer"; exit 1; }
        sleep 0.2
    done
    exit 0 ;;
esac
command -v arv-tool-0.8 > /dev/null || { echo "aravis_oracle: arv-tool-0.8 is not installed"; exit 77; }
command -v arv-fake-gv-camera-0.8 > /dev/null || { echo "aravis_oracle: arv-fake-gv-camera-0.8 is not installed"; exit 77; }
unshare -rn true 2>/dev/null || { echo "aravis_oracle: no network namespaces here"; exit 77; }
scratch=$(mktemp -d /tmp/klsdk_aravis.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
KLSDK_WRITE_FEATURE=Width "$netns" --sim "$sim" -- "$0" "$sim" "$netns" "$tests" --inside || exit $?
unshare -rn "$0" "$sim" "$netns" "$tests" --dump "$scratch/arv-fake.xml" || exit $?
KLSDK_WRITE_FEATURE= "$netns" --sim "$sim" --description "$scratch/arv-fake.xml" -- "$0" "$sim" "$netns" "$tests" --inside
