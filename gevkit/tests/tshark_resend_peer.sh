#!/bin/sh
# tshark reads the packet-resend commands off the wire while the stream
# receives the camera's frames through a seeded 5% packet loss: they must be
# exactly the resends the camera recorded (which the test program compares
# with the packets the camera dropped).
# usage: tshark_resend_peer.sh GVCAMSIM NETNS_SCRIPT TEST_PROGRAM
set -u
sim=$1 netns=$2 tests=$3
. "$(dirname "$0")/../../testsupport/gige/tshark_capture.sh"
if [ "${4:-}" != "--inside" ]; then
    need_tshark tshark_resend_peer
    exec "$netns" --sim "$sim" -- "$0" "$@" --inside
fi
cap=$GVCAMSIM_DIR/resend.pcap
capture_gvcp "$GVCAMSIM_HOST_IFACE" "$cap" "$tests" --gtest_filter=GigEStream.CameraFramesThroughLossAndResend
wire=$(tshark -r "$cap" -d udp.port==3956,gvcp -Y "gvcp.cmd.command == 0x0040" -T fields \
    -e gvcp.cmd.resend.streamchannelindex -e gvcp.cmd.resend.blockid \
    -e gvcp.cmd.resend.firstpacketid -e gvcp.cmd.resend.lastpacketid |
    awk '{ printf "%d/%d/%d-%d\n", $1, $2, $3, $4 }' | sort)
camera=$("$GVCAMSIM" ctl "$GVCAMSIM_CTL" resends | sed 's/^ok//' | tr ' ' '\n' | grep . | sort)
fail=0
if [ -n "$wire" ] && [ "$wire" = "$camera" ]; then
    echo "ok: $(printf '%s\n' "$wire" | grep -c .) resend commands on the wire, as the camera recorded them"
else
    echo "FAILED: resends on the wire differ from the camera's record"
    echo "wire: $wire"
    echo "camera: $camera"
    fail=1
fi
[ $rc = 0 ] && exit $fail
exit $rc
