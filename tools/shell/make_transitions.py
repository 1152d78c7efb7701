#!/usr/bin/env python3
"""Writes the slide show's transition archive "transition.dll": a ZIP of
grey wipe masks, 24-bit bitmaps whose grey level says when a pixel turns
from the outgoing to the incoming picture (dark first).

Standard library only, with fixed entry times, so every run writes the same
bytes.

    make_transitions.py ARCHIVE_PATH
"""
import math
import struct
import sys
import zipfile

WIDTH = 160
HEIGHT = 120


def bitmap(level):
    """A 24-bit bottom-up BMP of level(x, y) -> 0..255, y = 0 the top row."""
    row_bytes = (WIDTH * 3 + 3) // 4 * 4
    rows = []
    for y in reversed(range(HEIGHT)):
        row = bytearray()
        for x in range(WIDTH):
            v = max(0, min(255, int(level(x, y))))
            row += bytes((v, v, v))
        row += bytes(row_bytes - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def ramp(t):
    return 255.0 * t


MASKS = [
    ("left_to_right.bmp", lambda x, y: ramp(x / (WIDTH - 1))),
    ("right_to_left.bmp", lambda x, y: ramp(1 - x / (WIDTH - 1))),
    ("top_to_bottom.bmp", lambda x, y: ramp(y / (HEIGHT - 1))),
    ("bottom_to_top.bmp", lambda x, y: ramp(1 - y / (HEIGHT - 1))),
    ("diagonal.bmp", lambda x, y: ramp((x / (WIDTH - 1) + y / (HEIGHT - 1)) / 2)),
    ("circle.bmp", lambda x, y: ramp(math.hypot(x - WIDTH / 2, y - HEIGHT / 2) / math.hypot(WIDTH / 2, HEIGHT / 2))),
]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
        for name, level in MASKS:
            entry = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, bitmap(level))


if __name__ == "__main__":
    main()
