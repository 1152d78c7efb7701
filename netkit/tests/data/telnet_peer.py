#!/usr/bin/env python3
"""Talks to the debug console on 127.0.0.1:PORT as a telnet client would:
checks the option greeting, the banner and the prompt, asks for "help",
types an unknown command and leaves with "bye". Exit 0 when every answer
was the expected one."""
import socket
import sys

port = int(sys.argv[1])
s = socket.create_connection(("127.0.0.1", port), timeout=30)
got = b""


def read_until(tail):
    global got
    while not got.endswith(tail):
        chunk = s.recv(4096)
        if not chunk:
            sys.exit("closed early after %r" % got)
        got += chunk
    text, got = got, b""
    return text


def expect(cond, what):
    if not cond:
        sys.exit(what)


greeting = read_until(b"Tn>")
expect(greeting[:15] == bytes.fromhex("fffd01fffd22fffd21fffb01fffb03"), "options %r" % greeting[:15])
expect(greeting[15:].startswith(b"=" * 64 + b"\r\n"), "banner %r" % greeting[15:])
expect(greeting.count(b"\r\n") == 3, "banner lines %r" % greeting)
s.sendall(b"\xff\xfb\x01help\r")
answer = read_until(b"Tn>")
expect(answer.startswith(b"help\r\n*"), "help echo %r" % answer)
expect(b" [help]\t " in answer, "help list %r" % answer)
s.sendall(b"nosuch\r")
expect(read_until(b"Tn>") == b"nosuch\r\n:: command not found\r\nTn>", "unknown command")
s.sendall(b"bye\r")
expect(read_until(b"\r\n") == b"bye\r\n", "bye echo")
rest = s.recv(64)
expect(rest == b"", "not closed after bye: %r" % rest)
sys.exit(0)
