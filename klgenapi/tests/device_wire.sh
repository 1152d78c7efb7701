#!/usr/bin/env bash
# tshark counts the memory reads with which a device fetches the zipped
# description that gvcamsim serves under "Local:Dev.zip;10000;2000": sixteen
# READMEM requests from 0x10000, fifteen of 532 bytes and one of 212.
# usage: device_wire.sh GVCAMSIM NETNS_SCRIPT TEST_PROGRAM
set -u
sim=$1 netns=$2 tests=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../testsupport/gige/tshark_capture.sh"
if [[ ${4:-} != --inside ]]; then
    need_tshark device_wire
    exec "$here/gige_sim_run.sh" "$sim" "$netns" -- "$0" "$@" --inside
fi
cap=$GVCAMSIM_DIR/readmem.pcap
capture_gvcp "$GVCAMSIM_HOST_IFACE" "$cap" "$tests" --gtest_filter=KlgDeviceSim.ZippedDescriptionUnderAChosenUrl
tshark -r "$cap" -d udp.port==3956,gvcp -T fields -e udp.dstport -e udp.payload > "$cap.txt"
/usr/bin/python3 - "$cap.txt" <<'PY' || rc=1
import sys
reads = []
previous = None
for line in open(sys.argv[1]).read().splitlines():
    port, _, data = line.partition("\t")
    payload = bytes.fromhex(data.replace(":", ""))
    # A request sent again while its answer is late (a loaded machine) is
    # the same datagram, id and all, before the next request: one request.
    if port == "3956":
        if payload == previous:
            continue
        previous = payload
    # A READMEM command: key 0x42, command 0x0084, then address and count.
    if port == "3956" and len(payload) >= 16 and payload[0] == 0x42 and payload[2:4] == b"\x00\x84":
        address = int.from_bytes(payload[8:12], "big")
        count = int.from_bytes(payload[14:16], "big")
        if 0x10000 <= address < 0x12000:
            reads.append((address, count))
expected = [(0x10000 + 532 * i, 532) for i in range(15)] + [(0x10000 + 532 * 15, 212)]
ok = reads == expected
print(("ok: " if ok else "FAILED: ") + "%d READMEM requests from 0x10000: %s" %
      (len(reads), " ".join("%x+%d" % r for r in reads)))
sys.exit(0 if ok else 1)
PY
exit $rc
