#!/usr/bin/env python3
"""A small GVCP host for the simulator's network tests: takes control, opens
a stream, grabs frames and checks every pattern byte, asks for resends,
acknowledges events and starts a firmware upgrade. It runs beside the
simulator inside the namespaces that tools/gvcamsim-netns makes.

Waits are bounded only so that a broken camera cannot hang the test; the
results are judged on what arrived, never on how long it took."""
import argparse
import socket
import struct
import subprocess
import sys
import time

GVCP_PORT = 3956
WIDTH, HEIGHT, PIXEL_FORMAT, PAYLOAD_SIZE = 0x20000, 0x20004, 0x20010, 0x20014
ACQ_MODE, ACQ_START, ACQ_COUNT = 0x2001C, 0x20020, 0x20028
CCP, SCP, SCPS, SCDA, MCP, MCDA = 0x0A00, 0x0D00, 0x0D04, 0x0D18, 0x0B00, 0x0B10


def pattern_byte(block, x, y):
    v = ((block & 0xFFFFFFFF) * 0x9E3779B1 + x * 0x85EBCA77 + y * 0xC2B2AE3D) & 0xFFFFFFFF
    v ^= v >> 15
    v = (v * 0x2C1B3C6D) & 0xFFFFFFFF
    v ^= v >> 12
    return v & 0xFF


class Gvcp:
    def __init__(self, camera, host):
        self.camera = camera
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((host, 0))
        self.sock.settimeout(2.0)
        self.req = 0x1000

    def exchange(self, code, payload, flags=0x01):
        self.req = self.req + 1 if self.req < 0xFFFF else 0x1001
        self.sock.sendto(struct.pack(">BBHHH", 0x42, flags, code, len(payload), self.req) + payload,
                         (self.camera, GVCP_PORT))
        while True:
            data, _ = self.sock.recvfrom(2048)
            status, ack, length, ack_id = struct.unpack(">HHHH", data[:8])
            if ack_id == self.req and ack != 0x0089:
                return status, data[8:8 + length]

    def read(self, address):
        status, data = self.exchange(0x0080, struct.pack(">I", address))
        if status:
            raise RuntimeError("read 0x%X: status 0x%04X" % (address, status))
        return struct.unpack(">I", data[:4])[0]

    def write(self, address, value):
        status, _ = self.exchange(0x0082, struct.pack(">II", address, value))
        if status:
            raise RuntimeError("write 0x%X: status 0x%04X" % (address, status))

    def write_memory(self, address, data):
        status, _ = self.exchange(0x0086, struct.pack(">I", address) + data)
        if status:
            raise RuntimeError("write memory 0x%X: status 0x%04X" % (address, status))

    def resend(self, block, first, last):
        payload = struct.pack(">HHII", 0, block & 0xFFFF, first, last)
        self.sock.sendto(struct.pack(">BBHHH", 0x42, 0, 0x0040, len(payload), 0x7777) + payload,
                         (self.camera, GVCP_PORT))


def ctl(args, *lines):
    out = subprocess.run([args.sim, "ctl", args.ctl] + list(lines), check=True, capture_output=True, text=True)
    return out.stdout.split("\n")[:-1]


def receive_frames(sock, frames):
    """Packets by block until every trailer came or the stream fell quiet."""
    blocks = {}
    trailers = set()
    sock.settimeout(1.0)
    try:
        while len(trailers) < frames:
            data = sock.recv(65536)
            block = struct.unpack(">H", data[2:4])[0]
            fmt = data[4] & 0x0F
            pid = int.from_bytes(data[5:8], "big")
            blocks.setdefault(block, {})[pid] = data
            if fmt == 2:
                trailers.add(block)
    except socket.timeout:
        pass
    return blocks


def check_frame(packets, block, line, height, last):
    """Missing packet ids up to the trailer's, and the count of wrong pattern bytes."""
    missing = [i for i in range(last + 1) if i not in packets]
    image = b"".join(packets[i][8:] for i in range(1, last) if i in packets)
    bad = 0
    if not missing:
        for off, byte in enumerate(image[:line * height]):
            if byte != pattern_byte(block, off % line, off // line):
                bad += 1
    return missing, bad


def open_stream(cam, args, port):
    cam.write(CCP, 2)
    cam.write(SCDA, struct.unpack(">I", socket.inet_aton(args.host))[0])
    cam.write(SCP, port)
    cam.write(SCPS, args.packet_size)


def grab(args):
    cam = Gvcp(args.camera, args.host)
    stream = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    stream.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
    stream.bind((args.host, args.stream_port))
    open_stream(cam, args, stream.getsockname()[1])
    cam.write(WIDTH, args.width)
    cam.write(HEIGHT, args.height)
    line = args.width
    if cam.read(PAYLOAD_SIZE) != args.width * args.height:
        raise RuntimeError("payload size does not follow the image size")
    cam.write(ACQ_MODE, 2)
    cam.write(ACQ_COUNT, args.frames)
    cam.write(ACQ_START, 1)
    blocks = receive_frames(stream, args.frames)
    per_packet = args.packet_size - 28 - 8
    last = (args.width * args.height + per_packet - 1) // per_packet + 1
    lost = []
    for block in range(1, args.frames + 1):
        blocks.setdefault(block, {})
        missing, _ = check_frame(blocks[block], block, line, args.height, last)
        lost += ["%d:%d" % (block, p) for p in missing]
        if missing and args.resend:
            for p in missing:
                cam.resend(block, p, p)
            stream.settimeout(3.0)
            try:
                while any(p not in blocks[block] for p in missing):
                    data = stream.recv(65536)
                    if struct.unpack(">H", data[2:4])[0] == block:
                        blocks[block][int.from_bytes(data[5:8], "big")] = data
            except socket.timeout:
                pass
        missing, bad = check_frame(blocks[block], block, line, args.height, last)
        if args.resend and missing:
            print("block %d still misses %s after the resend" % (block, missing))
            return 1
        if bad:
            print("block %d has %d wrong bytes" % (block, bad))
            return 1
    print("lost " + " ".join(lost))
    cam.write(CCP, 0)
    return 0


def events(args):
    cam = Gvcp(args.camera, args.host)
    cam.write(CCP, 2)
    msg = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    msg.bind((args.host, args.message_port))
    msg.settimeout(3.0)
    cam.write(MCDA, struct.unpack(">I", socket.inet_aton(args.host))[0])
    cam.write(MCP, msg.getsockname()[1])
    ctl(args, "event 0x9001 2", "event 0x9001 1 ext", "eventdata 0x9002 0000002A")
    for _ in range(3):
        data, sender = msg.recvfrom(2048)
        flags, code, length, req = data[1], *struct.unpack(">HHH", data[2:8])
        msg.sendto(struct.pack(">HHHH", 0, code + 1, 0, req), sender)
    # The camera counts the acknowledges as it takes them: a loaded machine
    # may take a while, so look until they are all in (or long past it).
    for _ in range(600):
        answers = ctl(args, "count eventack", "count eventdataack")
        if answers == ["ok 2", "ok 1"]:
            break
        time.sleep(0.05)
    if answers != ["ok 2", "ok 1"]:
        print("acknowledges counted: %s" % answers)
        return 1
    cam.write(CCP, 0)
    return 0


def upgrade(args):
    cam = Gvcp(args.camera, args.host)
    cam.write(CCP, 2)
    password = int(ctl(args, "password")[0].split()[1], 16)
    cam.write(0xEFFFFFE4, password)
    cam.write_memory(0xEFFFFFEC, args.host.encode().ljust(16, b"\0"))
    cam.write(0xEFFFFFFC, 1)
    for _ in range(200):
        state = ctl(args, "tftp")[0]
        if "state=running" not in state:
            break
        time.sleep(0.05)
    print(state)
    cam.write(CCP, 0)
    return 0 if "state=done" in state else 1


def force_ip(args):
    """Finds the camera by a broadcast discovery on the interface (it may sit
    outside the interface's subnet and answer by broadcast), then moves it to
    args.new_ip with a broadcast force-IP command naming its MAC."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, args.iface.encode())
    sock.bind(("0.0.0.0", 0))
    sock.settimeout(2.0)
    sock.sendto(struct.pack(">BBHHH", 0x42, 0x11, 0x0002, 0, 0x1fff), ("255.255.255.255", GVCP_PORT))
    data, sender = sock.recvfrom(2048)
    mac = data[18:24]
    found = socket.inet_ntoa(data[44:48])
    print("discovered %s, answer from %s" % (found, sender[0]))
    if found != args.camera:
        return 1
    ip = socket.inet_aton(args.new_ip)
    mask = socket.inet_aton("255.255.255.0")
    payload = bytearray(56)
    payload[2:8] = mac
    payload[20:24] = ip
    payload[36:40] = mask
    sock.sendto(struct.pack(">BBHHH", 0x42, 0x11, 0x0004, 56, 0x2000) + bytes(payload), ("255.255.255.255", GVCP_PORT))
    data, sender = sock.recvfrom(2048)
    status, ack = struct.unpack(">HH", data[:4])
    print("force IP acknowledge 0x%04X status 0x%04X from %s" % (ack, status, sender[0]))
    return 0 if ack == 0x0005 and status == 0 and sender[0] == args.new_ip else 1


def test_packets(args):
    """Test packets come from the channel's source port with exactly the asked
    size; with don't-fragment set, one larger than the link does not come."""
    cam = Gvcp(args.camera, args.host)
    stream = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    stream.bind((args.host, 0))
    stream.settimeout(0.5)
    open_stream(cam, args, stream.getsockname()[1])
    source = cam.read(0x0D1C) & 0xFFFF
    results = []
    for size, flags in ((1500, 0xC0000000), (1000, 0x80000000), (4000, 0xC0000000), (4000, 0x80000000)):
        cam.write(SCPS, flags | size)
        try:
            data, sender = stream.recvfrom(65536)
            results.append("%d:%d%s" % (size, len(data), "" if sender == (args.camera, source) else "?"))
        except socket.timeout:
            results.append("%d:none" % size)
    cam.write(CCP, 0)
    print(" ".join(results))
    return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("scenario", choices=["grab", "events", "upgrade", "forceip", "testpackets"])
    p.add_argument("--sim", required=True)
    p.add_argument("--ctl", required=True)
    p.add_argument("--camera", required=True)
    p.add_argument("--host", required=True)
    p.add_argument("--frames", type=int, default=2)
    p.add_argument("--width", type=int, default=64)
    p.add_argument("--height", type=int, default=16)
    p.add_argument("--packet-size", type=int, default=576)
    p.add_argument("--stream-port", type=int, default=0)
    p.add_argument("--message-port", type=int, default=0)
    p.add_argument("--resend", action="store_true")
    p.add_argument("--new-ip", default="")
    p.add_argument("--iface", default="")
    args = p.parse_args()
    return {"grab": grab, "events": events, "upgrade": upgrade, "forceip": force_ip, "testpackets": test_packets}[args.scenario](args)


if __name__ == "__main__":
    sys.exit(main())
