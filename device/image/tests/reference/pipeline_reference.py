#!/usr/bin/env python3
"""Independent reference of the Sablon demosaic kernels, the grey-world
white balance and the 2 x 2 interpolation, written from their formulas with
numpy.

Usage: pipeline_reference.py CASE.bin OUT.bin [CASE.bin OUT.bin ...]

CASE.bin: int32 little-endian W, H, bayer type, variant (0 colour, 1 grey, 2 colour
with the matrix; 2 x 2 interpolation: 3 scalar form, 4 SSE2 form, 5 grey,
6 the 24-bit path),
red gain, green gain, blue gain, gamma, fourth byte held before, then the
16 fixed-point matrix elements (row-major), then W x H
sample bytes. OUT.bin: the 4 x W x H output bytes, then int32 red, green,
blue grey-world gains (-1 each when the frame gives none). The 24-bit path
writes its rows (3 x W bytes rounded up to a multiple of 4) instead.
"""
import struct
import sys

import numpy as np

RED, GREEN, BLUE = 0, 1, 2
# Colours of the sites by type, [row parity][column parity].
SITES = {
    0: [[GREEN, RED], [BLUE, GREEN]],
    1: [[BLUE, GREEN], [GREEN, RED]],
    2: [[RED, GREEN], [GREEN, BLUE]],
    3: [[GREEN, BLUE], [RED, GREEN]],
}


def padded_plane(raw, w, h):
    """The working plane: image at offset (2, 2), borders mirrored when the
    frame is at least 8 x 8, zeros to the right of the last block."""
    cols = 16 * ((w + 15) // 16) + 8
    p = np.zeros((h + 4, cols), dtype=np.int64)
    p[2:h + 2, 2:w + 2] = raw
    if w >= 8 and h >= 8:
        def row(y):
            return y + 2
        for to, frm in ((-2, 4), (-1, 3), (0, 4), (1, 3), (h, h - 4), (h + 1, h - 3)):
            p[row(to), 2:w + 2] = p[row(frm), 2:w + 2]
        p[:, 1] = p[:, 3]
        p[:, 0] = p[:, 4]
        p[:, w + 2] = p[:, w]
        p[:, w + 3] = p[:, w - 1]
    return p


def scaled(s, k):
    v = (s + (1 << (k - 1))) >> k
    return np.where(s <= 0, 0, np.minimum(v, 255))


def interpolate(p, w, h, bayer):
    def at(dy, dx):
        return p[2 + dy:2 + dy + h, 2 + dx:2 + dx + w]
    c = at(0, 0)
    n1, s1, w1, e1 = at(-1, 0), at(1, 0), at(0, -1), at(0, 1)
    n2, s2, w2, e2 = at(-2, 0), at(2, 0), at(0, -2), at(0, 2)
    d = at(-1, -1) + at(-1, 1) + at(1, -1) + at(1, 1)
    green_at_rb = scaled(4 * c + 2 * (n1 + s1 + w1 + e1) - (n2 + s2 + w2 + e2), 3)
    opposite = scaled(12 * c + 4 * d - 3 * (n2 + s2 + w2 + e2), 4)
    horizontal = scaled(10 * c + 8 * (w1 + e1) - 2 * d - 2 * (w2 + e2) + (n2 + s2), 4)
    vertical = scaled(10 * c + 8 * (n1 + s1) - 2 * d - 2 * (n2 + s2) + (w2 + e2), 4)

    ys, xs = np.mgrid[0:h, 0:w]
    site = np.array(SITES[bayer])[ys & 1, xs & 1]
    # The colour beside a green site in its own row.
    row_first = np.array([SITES[bayer][0][0], SITES[bayer][1][0]])[ys & 1]
    row_second = np.array([SITES[bayer][0][1], SITES[bayer][1][1]])[ys & 1]
    row_colour = np.where(row_first == GREEN, row_second, row_first)

    rgb = np.zeros((3, h, w), dtype=np.int64)
    for colour in (RED, BLUE):
        other = BLUE if colour == RED else RED
        rgb[colour] = np.where(site == colour, c,
                      np.where(site == other, opposite,
                      np.where(row_colour == colour, horizontal, vertical)))
    rgb[GREEN] = np.where(site == GREEN, c, green_at_rb)
    return rgb


def gamma_table(g):
    if g == 0:
        return None
    if g < 0 or g > 200:
        g = 120
    return np.array([int(255.0 * (i / 255.0) ** (g / 100.0)) for i in range(256)], dtype=np.int64)


def apply_matrix(rgb, m):
    out = np.zeros_like(rgb)
    for j in range(3):
        off = m[3][j]
        pos = np.full(rgb.shape[1:], off if off > 0 else 0, dtype=np.int64)
        neg = np.full(rgb.shape[1:], -off if off <= 0 else 0, dtype=np.int64)
        for i in range(3):
            product = (rgb[i] * abs(m[i][j])) & 0xFFFF
            if m[i][j] > 0:
                pos = (pos + product) & 0xFFFF
            else:
                neg = (neg + product) & 0xFFFF
        out[j] = np.clip((pos >> 6) - (neg >> 6), 0, 255)
    return out


def grey_world(p, w, h, bayer):
    if w <= 0 or h <= 0:
        return (-1, -1, -1)
    cols = 16 * ((w + 15) // 16)
    sums = [0, 0, 0]
    counts = [0, 0, 0]
    for y in range(h):
        row = p[2 + y, 2:2 + cols]
        for parity in (0, 1):
            colour = SITES[bayer][y & 1][parity]
            sums[colour] = (sums[colour] + int(row[parity::2].sum())) & 0xFFFFFFFF
            counts[colour] += cols // 2
    if 0 in counts:
        return (-1, -1, -1)
    mr, mg, mb = (sums[c] / counts[c] for c in (RED, GREEN, BLUE))
    if mr == 0 or mg == 0 or mb == 0:
        return (-1, -1, -1)
    s = (mg + mr) + mb
    red = ((s / mr) / 3 * 128) / ((s / mg) / 3)
    blue = ((s / mb) / 3 * 128) / ((s / mg) / 3)
    return (min(65535, int(red)), 128, min(65535, int(blue)))


def block_sums(raw, w, h, bayer, i, j):
    """Green mean and red and blue bilinear sums (x 16) of the 2 x 2 block
    of rows i - 1, i and columns j - 1, j."""
    greens = []
    sums = {}
    for y in (i - 1, i):
        for x in (j - 1, j):
            colour = SITES[bayer][y & 1][x & 1]
            if colour == GREEN:
                greens.append(int(raw[y, x]))
                continue
            # Towards the block's centre along the row, the column, and both.
            x2 = x + 2 if x == j - 1 else x - 2
            y2 = y + 2 if y == i - 1 else y - 2
            sums[colour] = (9 * int(raw[y, x]) + 3 * int(raw[y, x2]) + 3 * int(raw[y2, x])
                            + int(raw[y2, x2]))
    return (greens[0] + greens[1]) >> 1, sums[RED], sums[BLUE]


def scalar_channel(gain, value, shift):
    return max(0, min(255, (gain * value) >> shift))


def lane_channel(gain, value):
    return min(255, ((value * gain) & 0xFFFF) >> 7)


def two_by_two_32(raw, w, h, bayer, variant, gains):
    out = np.full((h, w, 4), 0xFF, dtype=np.uint8)
    if w < 7 or h < 5:
        return out
    rg, gg, bg = gains
    for i in range(2, h - 2):
        for j in range(2, w - 2):
            g, sr, sb = block_sums(raw, w, h, bayer, i, j)
            if variant == 5:
                px = (g, g, g)
            elif variant == 4:
                px = (lane_channel(bg, sb >> 4), lane_channel(gg, g), lane_channel(rg, sr >> 4))
            else:
                px = (scalar_channel(bg, sb, 11), scalar_channel(gg, g, 7), scalar_channel(rg, sr, 11))
            out[i, j, :3] = px
            out[i, j, 3] = 255
        out[i, 0:3] = out[i, 3]
        out[i, w - 3:w] = out[i, w - 4]
    out[0] = out[1] = out[2]
    out[h - 2] = out[h - 1] = out[h - 3]
    return out


def two_by_two_24(raw, w, h, bayer, gains):
    stride = (3 * w + 3) & ~3
    out = np.zeros((h, stride), dtype=np.uint8)
    if w < 7 or h < 5:
        return out
    red = int(gains[0] / 1.28)
    blue = int(gains[2] * 1.28)
    # Columns 2 .. w - 2 are computed: sixteen-pixel vector steps from
    # column 2, then the scalar form over the columns up to 13 and the tail
    # from the last whole step on, up to w - 3.
    vector_end = max(2 + 16 * ((w - 4 + 15) // 16), w - 1)
    tail = 16 * ((w - 4) // 16) + 2
    for i in range(2, h - 2):
        for j in range(2, w - 1):
            scalar = j <= 13 or tail <= j <= w - 3
            if not scalar and j >= vector_end:
                continue
            g, sr, sb = block_sums(raw, w, h, bayer, i, j)
            if scalar:
                px = (scalar_channel(blue, sb, 11), g, scalar_channel(red, sr, 11))
            else:
                px = (lane_channel(blue, sb >> 4), g, lane_channel(red, sr >> 4))
            out[i, 3 * j:3 * j + 3] = px
        out[i, 0:6] = 0
        out[i, 3 * (w - 1):3 * w] = 0
    return out


def run_case(case_path, out_path):
    data = open(case_path, 'rb').read()
    head = struct.unpack_from('<25i', data)
    w, h, bayer, variant, rg, gg, bg, gamma, fourth = head[:9]
    matrix = [list(head[9 + 4 * i:13 + 4 * i]) for i in range(4)]
    raw = np.frombuffer(data[100:100 + w * h], dtype=np.uint8).reshape(h, w)
    if variant >= 3:
        gains = (rg, gg, bg)
        out = two_by_two_24(raw, w, h, bayer, gains) if variant == 6 else two_by_two_32(raw, w, h, bayer, variant, gains)
        with open(out_path, 'wb') as f:
            f.write(out.tobytes())
            f.write(struct.pack('<3i', -1, -1, -1))
        return

    p = padded_plane(raw, w, h)
    rgb = interpolate(p, w, h, bayer)
    for colour, gain in ((RED, rg), (GREEN, gg), (BLUE, bg)):
        rgb[colour] = np.minimum(255, (rgb[colour] * (gain & 0xFFFF)) >> 7)

    out = np.zeros((h, w, 4), dtype=np.uint8)
    if variant == 1:
        y = (77 * rgb[RED] >> 8) + (150 * rgb[GREEN] >> 8) + (29 * rgb[BLUE] >> 8)
        out[..., 0] = out[..., 1] = out[..., 2] = y
        out[..., 3] = 255
    else:
        if variant == 2:
            rgb = apply_matrix(rgb, matrix)
        table = gamma_table(gamma)
        if table is not None:
            rgb = table[rgb]
        out[..., 0], out[..., 1], out[..., 2] = rgb[BLUE], rgb[GREEN], rgb[RED]
        out[..., 3] = fourth if table is not None else 255

    gains = grey_world(p, w, h, bayer)
    with open(out_path, 'wb') as f:
        f.write(out.tobytes())
        f.write(struct.pack('<3i', *gains))


if __name__ == '__main__':
    args = sys.argv[1:]
    for k in range(0, len(args) - 1, 2):
        run_case(args[k], args[k + 1])
