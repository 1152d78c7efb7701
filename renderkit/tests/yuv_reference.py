#!/usr/bin/env python3
"""Independent reference for the renderer's YUV kernels.

Builds random I420 frames of many sizes, runs them through yuv_dump (the
kernels under test) and compares every destination byte, guard bytes and row
padding included, with what the conversion formulas give here in numpy.

    yuv_reference.py [EMULATOR...] YUV_DUMP
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

GUARD, PAD, FILL = 16, 8, 0xA5
SIZES = [(16, 2), (32, 4), (640, 480), (8, 8), (2, 2), (1, 1), (1, 5), (5, 1), (3, 3),
         (17, 9), (31, 7), (33, 33), (15, 16), (100, 75), (176, 144), (9, 2), (24, 13)]


def expand_chroma(plane, w, h):
    """Chroma of every pixel: sample (x/2, y/2); the last one serves an odd edge."""
    cw, ch = w // 2, h // 2
    if cw == 0 or ch == 0:
        return np.full((h, w), 128, np.int32)
    rows = np.minimum(np.arange(h) // 2, ch - 1)
    cols = np.minimum(np.arange(w) // 2, cw - 1)
    return plane[:ch, :cw][rows][:, cols].astype(np.int32)


def sat16(a):
    return np.clip(a, -32768, 32767)


def clamp8(a):
    return np.clip(a, 0, 255).astype(np.uint8)


def bgrx(Y, U, V):
    y = (Y - 16) * 74
    u, v = U - 128, V - 128
    r = clamp8(sat16(y + 102 * v) >> 6)
    g = clamp8(sat16(y - sat16(25 * u + 52 * v)) >> 6)
    b = clamp8(sat16(y + 129 * u) >> 6)
    return np.stack([b, g, r, np.zeros_like(b)], axis=-1)


def high16(a, k):
    return (a * k) >> 16


def bgr24(Y, U, V):
    y = high16(8 * np.maximum(Y - 16, 0), 9576)
    u, v = 8 * (U - 128), 8 * (V - 128)
    r = clamp8(sat16(y + high16(v, 13123)))
    g = clamp8(sat16(y + sat16(high16(u, -3218) + high16(v, -6686))))
    b = clamp8(sat16(y + high16(u, 16591)))
    return np.stack([b, g, r], axis=-1)


def surface(rows, pitch, body_rows):
    """A destination buffer as yuv_dump allocates it, with rows written in."""
    buf = np.full(2 * GUARD + pitch * rows, FILL, np.uint8)
    for i, data in body_rows:
        buf[GUARD + i:GUARD + i + len(data)] = data
    return buf


def expected(w, h, Yp, Up, Vp):
    Y = Yp[:, :w].astype(np.int32)
    U, V = expand_chroma(Up, w, h), expand_chroma(Vp, w, h)
    out = []
    p = 4 * w + PAD
    px = bgrx(Y, U, V)
    out.append(surface(h, p, [(r * p, px[r].ravel()) for r in range(h)]))
    for order in ("yuy2", "uyvy"):
        p = 2 * w + PAD
        rows = []
        for r in range(h):
            chroma = np.where(np.arange(w) % 2 == 0, U[r], V[r]).astype(np.uint8)
            pair = (Y[r].astype(np.uint8), chroma) if order == "yuy2" else (chroma, Y[r].astype(np.uint8))
            rows.append((r * p, np.stack(pair, axis=-1).ravel()))
        out.append(surface(h, p, rows))
    p = w + PAD
    rows = [(r * p, Yp[r, :w]) for r in range(h)]
    if w // 2 and h // 2:
        for i in range(h // 2):
            rows.append((p * h + (p * i) // 2, Vp[i, :w // 2]))
            rows.append(((5 * p * h) // 4 + (p * i) // 2, Up[i, :w // 2]))
    out.append(surface(h + (h + 1) // 2 + 1, p, rows))
    px = bgr24(Y, U, V)
    out.append(surface(h, 3 * w, [(r * 3 * w, px[h - 1 - r].ravel()) for r in range(h)]))
    return out


def main():
    cmd = sys.argv[1:]
    rng = np.random.default_rng(20261213)
    cases, blob = [], bytearray()
    for w, h in SIZES:
        for extra in (0, 3):
            yp, cp = w + extra, w // 2 + extra
            Yp = rng.integers(0, 256, (h, yp), dtype=np.uint8)
            Up = rng.integers(0, 256, (h // 2, cp), dtype=np.uint8)
            Vp = rng.integers(0, 256, (h // 2, cp), dtype=np.uint8)
            blob += struct.pack("<4i", w, h, yp, cp) + Yp.tobytes() + Up.tobytes() + Vp.tobytes()
            cases.append((w, h, Yp, Up, Vp))
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.bin"), os.path.join(tmp, "out.bin")
        with open(src, "wb") as f:
            f.write(blob)
        subprocess.run(cmd + [src, dst], check=True)
        got = np.fromfile(dst, np.uint8)
    names = ("BGRX", "YUY2", "UYVY", "YV12", "BGR24")
    pos, failures = 0, 0
    for w, h, Yp, Up, Vp in cases:
        for name, want in zip(names, expected(w, h, Yp, Up, Vp)):
            have = got[pos:pos + len(want)]
            pos += len(want)
            if len(have) != len(want) or not np.array_equal(have, want):
                bad = np.flatnonzero(have != want[:len(have)]) if len(have) == len(want) else []
                print(f"{name} {w}x{h} (pitch {Yp.shape[1]}): differs at bytes {list(bad[:8])}")
                failures += 1
    if pos != len(got):
        print(f"output holds {len(got)} bytes, expected {pos}")
        failures += 1
    print(f"{len(cases) * len(names) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
