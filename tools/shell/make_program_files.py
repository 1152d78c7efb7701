#!/usr/bin/env python3
"""Writes the small picture files the measuring program carries: the
animated "wait.gif" of its waiting dialog and the program icon.

Standard library only, so every run writes the same bytes.

    make_program_files.py GIF_PATH ICO_PATH
"""
import math
import struct
import sys

SIZE = 32
FRAMES = 8


def spinner(frame):
    """Colour index per pixel: 0 background, 1 dim dot, 2 bright dot."""
    pixels = [0] * (SIZE * SIZE)
    for dot in range(FRAMES):
        angle = 2 * math.pi * dot / FRAMES
        cx = SIZE / 2 + math.cos(angle) * 10
        cy = SIZE / 2 + math.sin(angle) * 10
        colour = 2 if dot == frame else 1
        for y in range(SIZE):
            for x in range(SIZE):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= 7:
                    pixels[y * SIZE + x] = colour
    return pixels


def lzw_literal(pixels, min_code_size=2):
    """LZW data that only ever sends literals, with a clear code often enough
    that the code width never grows past min_code_size + 1."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width = min_code_size + 1
    codes = []
    for i, p in enumerate(pixels):
        if i % 2 == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    out, acc, bits = bytearray(), 0, 0
    for code in codes:
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    blocks = bytearray([min_code_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    blocks.append(0)
    return bytes(blocks)


def gif():
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", SIZE, SIZE, 0x80 | 0x01, 0, 0)
    data += bytes([255, 255, 255, 160, 180, 200, 30, 90, 200, 0, 0, 0])
    data += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for frame in range(FRAMES):
        data += b"\x21\xf9\x04\x04" + struct.pack("<H", 5) + b"\x00\x00"
        data += b"\x2c" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        data += lzw_literal(spinner(frame))
    data += b"\x3b"
    return bytes(data)


def ico():
    rows = []
    for y in range(SIZE - 1, -1, -1):
        row = bytearray()
        for x in range(SIZE):
            inside = (x - 15.5) ** 2 + (y - 15.5) ** 2 <= 15 ** 2
            lens = (x - 15.5) ** 2 + (y - 15.5) ** 2 <= 8 ** 2
            if lens:
                row += bytes([220, 160, 60, 255])
            elif inside:
                row += bytes([60, 60, 60, 255])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))
    pixels = b"".join(rows)
    mask = bytes(SIZE * SIZE // 8)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22) + image


def main():
    with open(sys.argv[1], "wb") as f:
        f.write(gif())
    with open(sys.argv[2], "wb") as f:
        f.write(ico())


if __name__ == "__main__":
    main()
