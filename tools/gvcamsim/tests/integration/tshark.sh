#!/bin/sh
# tshark's GVCP and GVSP dissectors judge a captured exchange with the
# simulator: discovery, control, register and memory traffic (arv-tool),
# a stream with lost packets and their resend, and events (a small Python
# host). Nothing may decode as malformed, and the leaders carry the image
# format that was set.
# usage: tshark.sh GVCAMSIM NETNS_SCRIPT DESCRIPTION_XML
set -u
sim=$1 netns=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ "${4:-}" != "--inside" ]; then
    for tool in tshark arv-tool-0.8 python3; do
        command -v $tool > /dev/null || { echo "tshark: $tool is not installed"; exit 77; }
    done
    "$netns" --sim "$sim" --seed 7 -- "$0" "$@" --inside || exit $?
    "$netns" --sim "$sim" --payload-type 0x4001 --extended-ids --width 64 --height 16 -- "$0" "$@" --inside \
        0x4001 || exit $?
    exec "$netns" --sim "$sim" --payload-type 4 --width 64 --height 16 -- "$0" "$@" --inside 0x0004
fi
fail=0
ctl() { "$GVCAMSIM" ctl "$GVCAMSIM_CTL" "$@"; }
peer() { python3 "$here/gvcp_peer.py" "$@" --sim "$GVCAMSIM" --ctl "$GVCAMSIM_CTL" --camera "$GVCAMSIM_IP" \
    --host "$GVCAMSIM_HOST_IP"; }
cap=$GVCAMSIM_DIR/exchange.pcapng
decode() { tshark -r "$cap" -d udp.port==3956,gvcp -d udp.port==50010,gvsp -d udp.port==50020,gvcp "$@"; }

tshark -i "$GVCAMSIM_HOST_IFACE" -w "$cap" -f udp > "$GVCAMSIM_DIR/tshark.log" 2>&1 &
capturer=$!
until grep -q "Capturing on" "$GVCAMSIM_DIR/tshark.log"; do
    kill -0 $capturer 2>/dev/null || { cat "$GVCAMSIM_DIR/tshark.log"; exit 1; }
    sleep 0.05
done
sleep 0.5

if [ -n "${5:-}" ]; then
    # Chunk payloads, with or without extended ids: the camera streams two
    # frames to a port that a plain socket drains.
    python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 50010))
open(sys.argv[2], "w").close()
s.settimeout(3)
try:
    while True:
        s.recv(65536)
except socket.timeout:
    pass' "$GVCAMSIM_HOST_IP" "$GVCAMSIM_DIR/bound" &
    drain=$!
    until [ -e "$GVCAMSIM_DIR/bound" ]; do sleep 0.05; done
    ctl "setreg 0xD18 $(printf '0x%02X%02X%02X%02X' $(echo "$GVCAMSIM_HOST_IP" | tr . ' '))" > /dev/null
    ctl "setreg 0xD00 50010" "setreg 0xD04 576" "acquisition start 2" > /dev/null
    until [ "$(ctl frames)" = "ok 2" ]; do sleep 0.05; done
    sleep 0.5
    kill -INT $capturer
    wait $capturer
    wait $drain
    decode -T fields -E occurrence=f -e frame.number -e _ws.malformed -e _ws.expert.severity -e gvsp.payloadtype \
        -e gvsp.blockid64 -e gvsp.blockid16 > "$GVCAMSIM_DIR/fields.txt"
    bad=$(awk -F'\t' '$2 != "" || ($3 != "" && $3 + 0 >= 6291456) {print $1}' "$GVCAMSIM_DIR/fields.txt")
    [ -z "$bad" ] && echo "ok: payload type $5 decodes cleanly" || { echo "FAILED: payload type $5: frames $bad"; fail=1; }
    types=$(awk -F'\t' '$4 != "" {print $4}' "$GVCAMSIM_DIR/fields.txt" | sort | uniq -c | awk '{print $1, $2}')
    [ "$types" = "4 $5" ] && echo "ok: leaders and trailers carry payload type $5" || { echo "FAILED: [$types]"; fail=1; }
    if [ "$5" = 0x4001 ]; then
        blocks=$(awk -F'\t' '$5 != "" {print $5}' "$GVCAMSIM_DIR/fields.txt" | sort -u | paste -sd' ')
        [ "$blocks" = "1 2" ] && echo "ok: 64-bit block ids" || { echo "FAILED: 64-bit block ids [$blocks]"; fail=1; }
    fi
    exit $fail
fi

timeout 60 arv-tool-0.8 > /dev/null
timeout 60 arv-tool-0.8 -a "$GVCAMSIM_IP" control Width=64 PixelFormat=Mono8 > /dev/null
ctl "fault drop ids 1:2,2:1" > /dev/null
peer grab --frames 3 --width 64 --height 16 --stream-port 50010 --resend || fail=1
ctl "fault clear" > /dev/null
peer events --message-port 50020 || fail=1
sleep 1
kill -INT $capturer
wait $capturer

# One decoding pass; each line: frame, malformed, worst expert severity,
# command, GVSP format, block, packet, size x, size y, pixel format.
decode -T fields -E occurrence=f -e frame.number -e _ws.malformed -e _ws.expert.severity -e gvcp.cmd.command \
    -e gvsp.format -e gvsp.blockid16 -e gvsp.packetid24 -e gvsp.sizex -e gvsp.sizey -e gvsp.pixel \
    > "$GVCAMSIM_DIR/fields.txt"
fields() { awk -F'\t' "$1" "$GVCAMSIM_DIR/fields.txt"; }
malformed=$(fields '$2 != "" {print $1}')
[ -z "$malformed" ] && echo "ok: nothing malformed" || { echo "FAILED: malformed frames $malformed"; fail=1; }
# Severities at or above warning (0x00600000).
errors=$(fields '$3 != "" && $3 + 0 >= 6291456 {print $1}')
[ -z "$errors" ] && echo "ok: no expert warnings or errors" ||
    { echo "FAILED: expert info in frames $errors"; decode -Y "_ws.expert.severity >= 6291456" -V | grep -i expert; fail=1; }
commands=$(fields '$4 != "" {print $4}' | sort -u | paste -sd' ')
for c in 0x0002 0x0040 0x0080 0x0082 0x0084 0x00c0 0x00c2; do
    case " $commands " in
        *" $c "*) echo "ok: command $c decoded" ;;
        *) echo "FAILED: no command $c among [$commands]"; decode | head -5; fail=1 ;;
    esac
done
leaders=$(fields '$5 == 1 {print $8, $9, $10}' | sort | uniq -c | awk '{print $1, $2, $3, $4}')
[ "$leaders" = "3 64 16 0x01080001" ] && echo "ok: leaders decode as 64x16 Mono8" ||
    { echo "FAILED: leaders [$leaders]"; fail=1; }
# The dropped packets never went out the first time; they are on the wire
# once, after the first resend command.
first_resend=$(fields '$4 == "0x0040" {print $1; exit}')
resent=$(awk -F'\t' -v f="${first_resend:-0}" '$1 > f && $5 == 3 && (($6 == 1 && $7 == 2) || ($6 == 2 && $7 == 1)) {print $6 ":" $7}' \
    "$GVCAMSIM_DIR/fields.txt" | sort | paste -sd' ')
[ "$resent" = "1:2 2:1" ] && echo "ok: the lost packets came on request" || { echo "FAILED: resent [$resent]"; fail=1; }
check_resends=$(ctl resends)
[ "$check_resends" = "ok 0/1/2-2 0/2/1-1" ] && echo "ok: the camera recorded the resend ranges" ||
    { echo "FAILED: camera saw resends [$check_resends]"; fail=1; }
exit $fail
