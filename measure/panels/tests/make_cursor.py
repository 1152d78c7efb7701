#!/usr/bin/env python3
"""Draws the measuring cross-hair cursor (32 x 32, monochrome) the render
area loads from the program's resources: usage make_cursor.py OUT.cur"""
import struct
import sys

SIZE = 32
HOT = 15


def rows():
    # (and, xor) per pixel: transparent (1, 0), black (0, 0), white (0, 1).
    # Black lines with a gap at the hot spot, outlined in white so that they
    # stay visible on any picture.
    def black(x, y):
        return (x == HOT or y == HOT) and abs(x - HOT) + abs(y - HOT) > 2

    out = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if black(x, y):
                row.append((0, 0))
            elif any(black(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                row.append((0, 1))
            else:
                row.append((1, 0))
        out.append(row)
    return out


def pack(bits):
    data = bytearray()
    for i in range(0, len(bits), 8):
        byte = 0
        for b in bits[i:i + 8]:
            byte = (byte << 1) | b
        data.append(byte)
    return bytes(data)


def cursor():
    pixels = rows()
    xor = b"".join(pack([p[1] for p in row]) for row in reversed(pixels))
    mask = b"".join(pack([p[0] for p in row]) for row in reversed(pixels))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    image = header + palette + xor + mask
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, HOT, HOT, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(cursor())
