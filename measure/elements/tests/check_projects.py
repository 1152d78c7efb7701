#!/usr/bin/env python3
"""Reads the project files that elements_tests left in its working folder (or
in those of its parts) with a reader of its own, written from the file format
alone, and compares each
with the "<file>.expect.json" beside it; ImageMagick must open the picture at
the head of every project file and every "<file>.size" picture."""
import json
import math
import struct
import subprocess
import sys
from pathlib import Path

HEADER = 32
RECORD = 556


class Bytes:
    def __init__(self, data, at):
        self.data, self.at = data, at

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError(f'file ends at {len(self.data)}, wanted {n} bytes at {self.at}')
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def i32(self):
        return struct.unpack('<i', self.take(4))[0]

    def string(self):
        n = self.i32()
        if n < 0:
            raise ValueError('negative string count')
        if n == 0:
            return None
        units = struct.unpack(f'<{n}H', self.take(2 * n))
        if units[-1] != 0:
            raise ValueError('string without its terminating zero')
        return units[:units.index(0)]


def parse(data):
    if data[:2] != b'BM':
        raise ValueError('no BMP signature')
    size, offset = struct.unpack_from('<I4xI', data, 2)
    width, height, planes, bits = struct.unpack_from('<iiHH', data, 18)
    if (offset, planes, bits) != (54, 1, 32) or size != 54 + width * 4 * height:
        raise ValueError(f'bitmap header {size} {offset} {planes} {bits}')
    r = Bytes(data, 54 + width * 4 * height)
    hsize, zero, scale, mag, count, zero2 = struct.unpack('<iiddii', r.take(HEADER))
    if (hsize, zero, zero2) != (HEADER, 0, 0):
        raise ValueError('project header')
    elements = []
    for _ in range(count):
        rec = r.take(RECORD)
        kind, unit = struct.unpack_from('<ii', rec, 0)
        name = struct.unpack_from('<256H', rec, 8)
        fill, cap, pen, color, text_size, text_color, n, lx, ly = struct.unpack_from('<iiIIIIIii', rec, 520)
        e = dict(kind=kind, unit=unit, name=name[:name.index(0)], fill=fill, lineCap=cap,
                 penWeight=pen, color=color, textSize=text_size, textColor=text_color,
                 labelX=lx, labelY=ly, points=[struct.unpack('<ff', r.take(8)) for _ in range(n)],
                 font=r.string(), file=None, text=None, scaleX=1.0, scaleY=1.0)
        if kind == 11:
            e['file'] = r.string()
            e['scaleX'], e['scaleY'] = struct.unpack('<ff', r.take(8))
        if kind == 12:
            e['text'] = r.string()
        elements.append(e)
    if r.at != len(data):
        raise ValueError(f'{len(data) - r.at} bytes after the last element')
    return dict(width=width, height=height, scale=scale, magnification=mag, elements=elements)


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def compare(got, want):
    problems = []
    for key in ('width', 'height', 'scale', 'magnification'):
        if got[key] != want[key]:
            problems.append(f'{key}: {got[key]} != {want[key]}')
    if len(got['elements']) != len(want['elements']):
        return problems + [f"{len(got['elements'])} elements, want {len(want['elements'])}"]
    for i, (g, w) in enumerate(zip(got['elements'], want['elements'])):
        for key, value in w.items():
            have = g[key]
            if key in ('name', 'font', 'file', 'text') and value is not None:
                value = tuple(ord(c) for c in value)
            if key == 'points':
                value = [tuple(f32(c) for c in p) for p in value]
            if key in ('scaleX', 'scaleY'):
                value = f32(value)
            if have != value:
                problems.append(f'element {i} {key}: {have} != {value}')
    return problems


def identify(path):
    """ImageMagick's "format width height" of a picture. The project data after
    the pixel rows is not counted in the bitmap's file size, which ImageMagick
    reports as a warning while it reads the picture."""
    out = subprocess.run(['identify', '-format', '%m %w %h\n', str(path)],
                         capture_output=True, text=True)
    warnings = [w for w in out.stderr.splitlines() if 'length and filesize do not match' not in w]
    if warnings or not out.stdout.strip():
        return f'error: {out.stderr.strip()}'
    return out.stdout.split('\n')[0].strip().replace('BMP3 ', 'BMP ', 1)


def main(folder):
    status, checked = 0, 0
    for expect in sorted(Path(folder).rglob('*.prj.expect.json')):
        prj = expect.with_name(expect.name[:-len('.expect.json')])
        want = json.loads(expect.read_text())
        try:
            problems = compare(parse(prj.read_bytes()), want)
        except (ValueError, struct.error) as e:
            problems = [str(e)]
        picture = identify(prj)
        if picture != f"BMP {want['width']} {want['height']}":
            problems.append(f'ImageMagick: {picture}')
        for p in problems:
            print(f'FAILED {prj.name}: {p}')
        status |= bool(problems)
        checked += 1
    for size in sorted(Path(folder).rglob('*.size')):
        picture = size.with_name(size.name[:-len('.size')])
        want = size.read_text().strip()
        got = identify(picture)
        if got != want:
            print(f'FAILED {picture.name}: ImageMagick {got}, want {want}')
            status = 1
        checked += 1
    print(f'checked {checked} files')
    return 1 if status or checked == 0 else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
