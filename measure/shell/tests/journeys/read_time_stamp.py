#!/usr/bin/python3
"""Reads the time stamp a recording burned into its frames, the way a person
would: the stamp's pixels (those near its colour) in the frame's top left
corner are cut into characters at the empty columns between them, and each
character is matched against the digits 0-9 drawn by ImageMagick in the same
font and size. Prints the time of each frame in milliseconds since midnight,
one a line, or says why a frame holds no readable stamp (exit code 1).

  read_time_stamp.py FONT PIXELS RRGGBB FRAME.png...
"""
import subprocess
import sys

import numpy as np


def rgb(path):
    size = subprocess.run(['identify', '-format', '%w %h', path], capture_output=True, text=True, check=True)
    width, height = (int(v) for v in size.stdout.split()[:2])
    raw = subprocess.run(['convert', path, '-depth', '8', 'rgb:-'], capture_output=True, check=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(height, width, 3).astype(np.int32)


def glyph_mask(font, pixels, text):
    """The ink of `text` drawn white on black, as booleans."""
    canvas = f'{pixels * 2}x{pixels * 2}'
    raw = subprocess.run(['convert', '-size', canvas, 'xc:black', '-font', font, '-pointsize', str(pixels),
                          '-density', '72', '-fill', 'white', '-draw', f"text {pixels // 2},{pixels * 3 // 2} '{text}'",
                          '-depth', '8', 'gray:-'], capture_output=True, check=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(pixels * 2, pixels * 2) > 127


def trim(mask):
    rows = np.flatnonzero(mask.any(axis=1))
    cols = np.flatnonzero(mask.any(axis=0))
    if rows.size == 0:
        return None
    return mask[rows[0]:rows[-1] + 1, cols[0]:cols[-1] + 1]


def normalised(mask, shape=(24, 16)):
    """The trimmed ink scaled to a fixed grid (nearest sample)."""
    ys = (np.arange(shape[0]) + 0.5) * mask.shape[0] / shape[0]
    xs = (np.arange(shape[1]) + 0.5) * mask.shape[1] / shape[1]
    return mask[ys.astype(int)][:, xs.astype(int)]


def characters(mask):
    """Runs of columns with ink, as (first, last) column pairs."""
    ink = mask.any(axis=0)
    runs, start = [], None
    for x, on in enumerate(ink):
        if on and start is None:
            start = x
        elif not on and start is not None:
            runs.append((start, x - 1))
            start = None
    if start is not None:
        runs.append((start, len(ink) - 1))
    return runs


def read(frame, colour, digits, pixels):
    # The stamp is drawn at (8, 6): a band a little taller than the font.
    band = frame[: pixels * 2, : pixels * 10]
    distance = np.abs(band - np.array(colour)).sum(axis=2)
    mask = distance < 120
    # The text's rows: the longest stretch of rows with ink in them; ink of
    # the picture's own above or below it is left out.
    rows = mask.sum(axis=1) >= 2
    best, start = (0, 0), None
    for y, on in enumerate(np.append(rows, False)):
        if on and start is None:
            start = y
        elif not on and start is not None:
            best = max(best, (y - start, start))
            start = None
    if best[0] == 0:
        return None, 'no pixel of the stamp colour'
    mask = mask[best[1]:best[1] + best[0]]
    runs = [r for r in characters(mask) if mask[:, r[0]:r[1] + 1].sum() >= 4]
    # A colon is a narrow column of two dots; every digit is wider.
    text = ''
    for first, last in runs:
        part = trim(mask[:, first:last + 1])
        if part is None:
            continue
        if part.shape[1] < pixels * 0.25:
            text += ':'
            continue
        grid = normalised(part)
        scores = [(grid == d).mean() for d in digits]
        best = int(np.argmax(scores))
        if scores[best] < 0.8:
            return None, f'a character matches no digit (best {best} at {scores[best]:.2f})'
        text += str(best)
    fields = text.split(':')
    if len(fields) != 4 or [len(f) for f in fields] != [2, 2, 2, 3]:
        return None, f'the stamp reads "{text}", not HH:MM:SS:mmm'
    h, m, s, ms = (int(f) for f in fields)
    if h > 23 or m > 59 or s > 59:
        return None, f'the stamp reads "{text}", which is no time of day'
    return ((h * 60 + m) * 60 + s) * 1000 + ms, text


def main(args):
    if len(args) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    font, pixels, colour = args[0], int(args[1]), args[2]
    colour = [int(colour[i:i + 2], 16) for i in (0, 2, 4)]
    digits = [normalised(trim(glyph_mask(font, pixels, str(d)))) for d in range(10)]
    status = 0
    for path in args[3:]:
        time, text = read(rgb(path), colour, digits, pixels)
        if time is None:
            print(f'{path}: {text}', file=sys.stderr)
            status = 1
        else:
            print(f'{time} {text}')
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
