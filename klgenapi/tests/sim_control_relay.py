#!/usr/bin/python3
# Carries control lines for gvcamsim from UDP on loopback to its Unix
# control socket, so that a test program under Wine can reach it too: one
# datagram is one line, the answer line comes back to the sender.
# usage: sim_control_relay.py PORT READY_FILE   (GVCAMSIM_CTL names the socket)
import os
import socket
import sys

port, ready = int(sys.argv[1]), sys.argv[2]
relay = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
relay.bind(("127.0.0.1", port))
control = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
control.connect(os.environ["GVCAMSIM_CTL"])
answers = control.makefile("rb")
open(ready, "w").close()
while True:
    line, sender = relay.recvfrom(4096)
    control.sendall(line.strip() + b"\n")
    relay.sendto(answers.readline().rstrip(b"\r\n"), sender)
