#!/bin/sh
# Runs a test program RUNS times, each beside a simulated camera on a link
# made fresh for it (LAUNCHER: tools/gvcamsim-netns or a wrapper of it),
# where the camera's first try to resolve the host's address gets no
# answer: the host ignores ARP requests until it has seen the first one.
# The camera then holds whatever it sends the host until its next try, a
# second later. Fails when a run fails, or when a run's camera never asked
# (the run tested nothing).
# usage: first_arp_lost.sh RUNS LAUNCHER [ARGS...] -- PROGRAM [ARGS...]
set -u
here=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

if [ "${1:-}" = --inside ]; then
    shift
    iface=${GVCAMSIM_HOST_IFACE:?runs inside gvcamsim-netns}
    knob=/proc/sys/net/ipv4/conf/$iface/arp_ignore
    echo 8 > "$knob" || exit 77
    watch=$(mktemp -d /tmp/firstarp.XXXXXX)
    /usr/bin/python3 - "$iface" "$knob" "$watch" <<'EOF' &
import socket, sys
iface, knob, watch = sys.argv[1:4]
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0806))
s.bind((iface, 0x0806))
open(watch + "/armed", "w").close()
while True:
    frame = s.recv(128)
    # An ARP request: operation 1 after the Ethernet header.
    if len(frame) >= 42 and frame[20:22] == b"\x00\x01":
        break
with open(knob, "w") as f:
    f.write("0")
open(watch + "/lost", "w").close()
EOF
    watcher=$!
    until [ -e "$watch/armed" ]; do
        kill -0 "$watcher" 2>/dev/null || { rm -rf "$watch"; exit 77; }
        sleep 0.02
    done
    "$@"
    status=$?
    kill "$watcher" 2>/dev/null
    wait "$watcher" 2>/dev/null
    if [ $status -eq 0 ] && [ ! -e "$watch/lost" ]; then
        echo "first_arp_lost: the camera never asked for the host's address" >&2
        status=1
    fi
    rm -rf "$watch"
    exit $status
fi

runs=$1
shift
n=0
for a in "$@"; do
    [ "$a" = "--" ] && break
    n=$((n + 1))
done
[ $n -lt $# ] || { echo "first_arp_lost: no program after --" >&2; exit 2; }
# The launcher's words, then this script inside it, then the program.
i=0
for a in "$@"; do
    [ $i -eq 0 ] && set --
    if [ $i -eq $n ]; then
        set -- "$@" -- "$here" --inside
    else
        set -- "$@" "$a"
    fi
    i=$((i + 1))
done
run=1
while [ $run -le "$runs" ]; do
    "$@" || { echo "first_arp_lost: run $run of $runs failed" >&2; exit 1; }
    run=$((run + 1))
done
echo "first_arp_lost: $runs of $runs runs found the camera"
