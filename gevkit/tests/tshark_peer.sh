#!/bin/sh
# tshark counts on the wire what the GVCP client sends while its register
# test runs beside gvcamsim: a pending acknowledge costs no second command,
# silence costs three, and every command carries a request id of its own.
# usage: tshark_peer.sh GVCAMSIM NETNS_SCRIPT TEST_PROGRAM
set -u
sim=$1 netns=$2 tests=$3
if [ "${4:-}" != "--inside" ]; then
    command -v tshark > /dev/null || { echo "tshark_peer: tshark is not installed"; exit 77; }
    exec "$netns" --sim "$sim" -- "$0" "$@" --inside
fi
cap=$GVCAMSIM_DIR/gvcp.pcap
tshark -i "$GVCAMSIM_HOST_IFACE" -w "$cap" -f "udp port 3956" > "$GVCAMSIM_DIR/tshark.log" 2>&1 &
capturer=$!
until grep -q "Capturing on" "$GVCAMSIM_DIR/tshark.log"; do
    kill -0 $capturer 2>/dev/null || { cat "$GVCAMSIM_DIR/tshark.log"; exit 1; }
    sleep 0.05
done
# On a busy machine the capture says so a moment before it sees packets.
sleep 1
"$tests" --gtest_filter=Gvcp.RegistersPendingAndSilence
rc=$?
sleep 0.3
kill -INT $capturer
wait $capturer
fields=$(tshark -r "$cap" -d udp.port==3956,gvcp -Y "gvcp.cmd.command == 0x0080" -T fields -e gvcp.cmd.req_id)
reads=$(printf '%s\n' "$fields" | grep -c .)
unique=$(printf '%s\n' "$fields" | sort -u | grep -c .)
# Two plain reads, one with a pending acknowledge, one with a pending
# acknowledge and then silence (not sent again), three into silence and one
# refused: eight commands and six request ids (the retries of the silent
# read repeat its id).
fail=0
[ "$reads" = 8 ] && echo "ok: 8 read-register commands on the wire" || { echo "FAILED: $reads read-register commands"; fail=1; }
[ "$unique" = 6 ] && echo "ok: 6 request ids" || { echo "FAILED: $unique request ids: $fields"; fail=1; }
[ $rc = 0 ] && exit $fail
exit $rc
