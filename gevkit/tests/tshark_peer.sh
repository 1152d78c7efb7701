#!/bin/sh
# tshark counts on the wire what the GVCP client sends while its register
# test runs beside gvcamsim: a pending acknowledge costs no second command,
# silence costs at least three, and every command carries a request id of
# its own.
# usage: tshark_peer.sh GVCAMSIM NETNS_SCRIPT TEST_PROGRAM
set -u
sim=$1 netns=$2 tests=$3
. "$(dirname "$0")/../../testsupport/gige/tshark_capture.sh"
if [ "${4:-}" != "--inside" ]; then
    need_tshark tshark_peer
    exec "$netns" --sim "$sim" -- "$0" "$@" --inside
fi
cap=$GVCAMSIM_DIR/gvcp.pcap
capture_gvcp "$GVCAMSIM_HOST_IFACE" "$cap" "$tests" --gtest_filter=Gvcp.RegistersPendingAndSilence
fields=$(tshark -r "$cap" -d udp.port==3956,gvcp -Y "gvcp.cmd.command == 0x0080" -T fields -e gvcp.cmd.req_id)
reads=$(printf '%s\n' "$fields" | grep -c .)
unique=$(printf '%s\n' "$fields" | sort -u | grep -c .)
# Two plain reads, one with a pending acknowledge, one with a pending
# acknowledge and then silence (not sent again), at least three into silence
# and one refused: eight commands or more and six request ids (the retries
# of the silent read repeat its id).
fail=0
[ "$reads" -ge 8 ] && echo "ok: $reads read-register commands on the wire" || { echo "FAILED: $reads read-register commands"; fail=1; }
[ "$unique" = 6 ] && echo "ok: 6 request ids" || { echo "FAILED: $unique request ids: $fields"; fail=1; }
[ $rc = 0 ] && exit $fail
exit $rc
