#!/usr/bin/env python3
"""Sends COUNT numbered datagrams to 127.0.0.1:PORT from outside the
process under test. The receiver acknowledges its running count every
32 datagrams; at most WINDOW datagrams are in flight, so that a slow
receiver is never overrun and nothing is lost to a full socket buffer."""
import socket
import sys

port, count = int(sys.argv[1]), int(sys.argv[2])
window = 128
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(30)
acked = 0
for i in range(count):
    while i - acked >= window:
        try:
            data, _ = s.recvfrom(64)
        except socket.timeout:
            sys.exit(1)
        acked = max(acked, int(data))
    s.sendto(b"%08d" % i, ("127.0.0.1", port))
sys.exit(0)
