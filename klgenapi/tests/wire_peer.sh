#!/usr/bin/env bash
# tshark reads back what the GigE transport sends: the discovery broadcast
# and the connection sequence, beside gvcamsim and beside aravis's fake
# camera, each on a network of the test's own.
# usage: wire_peer.sh GVCAMSIM NETNS_SCRIPT TEST_PROGRAM
set -u
sim=$1 netns=$2 tests=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../testsupport/gige/tshark_capture.sh"
case "${4:-}" in
--sim-inside)
    cap=$GVCAMSIM_DIR/gvcp.pcap
    iface=$GVCAMSIM_HOST_IFACE
    filter=KlgGigeWire.*
    ;;
--arv-inside)
    ip link set lo up
    arv-fake-gv-camera-0.8 -i 127.0.0.1 > /dev/null 2>&1 &
    fake=$!
    trap 'kill $fake 2>/dev/null' EXIT
    # The camera answers once its sockets are bound (before the capture starts).
    tries=0
    until timeout 5 arv-tool-0.8 -a 127.0.0.1 genicam > /dev/null 2>&1; do
        tries=$((tries + 1))
        [ $tries -gt 50 ] && { echo "wire_peer: the fake camera did not answer"; exit 1; }
        sleep 0.2
    done
    dir=$(mktemp -d /tmp/klg-wire.XXXXXX)
    cap=$dir/gvcp.pcap
    iface=lo
    filter=KlgGigeArv.*
    export KLG_ARV_IP=127.0.0.1
    ;;
*)
    need_tshark wire_peer
    command -v arv-fake-gv-camera-0.8 > /dev/null || { echo "wire_peer: arv-fake-gv-camera-0.8 is missing"; exit 77; }
    command -v arv-tool-0.8 > /dev/null || { echo "wire_peer: arv-tool-0.8 is missing"; exit 77; }
    unshare -rn true 2>/dev/null || exit 77
    "$here/gige_sim_run.sh" "$sim" "$netns" -- "$0" "$@" --sim-inside || exit $?
    exec unshare -rn "$0" "$@" --arv-inside
    ;;
esac
capture_gvcp "$iface" "$cap" "$tests" --gtest_filter="$filter"
tshark -r "$cap" -d udp.port==3956,gvcp -T fields -e ip.dst -e udp.dstport -e udp.payload > "$cap.txt"
/usr/bin/python3 - "$cap.txt" "${4}" <<'PY' || rc=1
import sys
rows = [line.split("\t") for line in open(sys.argv[1]).read().splitlines()]
commands = [(dst, port, bytes.fromhex(data.replace(":", ""))) for dst, port, data in rows
            if port == "3956" and data.replace(":", "")[:2] == "42"]
fail = False
def check(ok, text):
    global fail
    print(("ok: " if ok else "FAILED: ") + text)
    fail |= not ok
if sys.argv[2] == "--sim-inside":
    dst, port, first = commands[0]
    check(dst == "255.255.255.255" and first.hex() == "4211000200001001",
          "first datagram %s to %s:%s" % (first.hex(), dst, port))
    commands = [c for c in commands if c[2][2:4] != b"\x00\x02"]
# A command that goes again while its answer is late (a loaded machine)
# is the same datagram, id and all, before the next command.
seq = [c[2] for i, c in enumerate(commands) if i == 0 or c[2] != commands[i - 1][2]]
check(len(seq) >= 4, "%d commands after discovery" % len(seq))
if len(seq) >= 4:
    check(seq[0][2:4] == b"\x00\x82" and seq[0][8:].hex() == "00000a0000000002", "WRITEREG CCP=2: " + seq[0].hex())
    check(seq[1][2:4] == b"\x00\x82" and seq[1][8:].hex() == "0000093800001388", "WRITEREG 0x0938=5000: " + seq[1].hex())
    check(seq[2][2:4] == b"\x00\x80" and seq[2][4:6].hex() == "0004" and seq[2][8:].hex() == "00000934",
          "READREG of the capability register alone: " + seq[2].hex())
    # gvcamsim takes several addresses a command, the fake camera one.
    if sys.argv[2] == "--sim-inside":
        check(seq[3][2:4] == b"\x00\x80" and seq[3][8:].hex() == "0000090000000904",
              "one READREG of 0x0900, 0x0904: " + seq[3].hex())
    else:
        check(len(seq) >= 5 and seq[3][8:].hex() == "00000900" and seq[4][8:].hex() == "00000904",
              "READREG of 0x0900, then of 0x0904: " + " ".join(c.hex() for c in seq[3:5]))
if sys.argv[2] == "--sim-inside":
    resends = [c for c in seq if c[2:4] == b"\x00\x40"]
    # Packet 3 of block 3 is asked for, and nothing of block 3 before it.
    # A slow receiver may also ask for the tail of any of the four frames
    # when it is only late, and again while a resent packet is on its way:
    # neither the order nor the number of requests says anything.
    def asked(r):
        return (int.from_bytes(r[8:12], "big"), int.from_bytes(r[12:16], "big"), int.from_bytes(r[16:20], "big"))
    requests = [asked(r) for r in resends]
    fine = all(1 <= block <= 4 and first <= last and (block != 3 or first >= 3) for block, first, last in requests)
    check(fine and any(block == 3 and first == 3 for block, first, last in requests),
          "PACKETRESEND of block 3 from packet 3, nothing of it before: " + " ".join(r.hex() for r in resends))
sys.exit(1 if fail else 0)
PY
exit $rc
