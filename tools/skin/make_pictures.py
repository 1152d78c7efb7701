#!/usr/bin/env python3
"""Draws the pictures of the project's skin into PNG files.

Every picture is made from simple shapes (gradients, glass faces, arrows,
check marks, thumbs) with the standard library only, so the same run always
writes the same bytes.

    make_pictures.py OUTPUT_FOLDER
"""
import os
import struct
import sys
import zlib


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.pixels = [list(fill) for _ in range(width * height)]

    def put(self, x, y, rgba):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = list(rgba)

    def vertical_gradient(self, top, bottom, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        span = max(1, y1 - y0 - 1)
        for y in range(y0, y1):
            t = (y - y0) / span
            colour = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
            for x in range(x0, x1):
                self.put(x, y, colour)

    def glass(self, base, box=None):
        """Upper half lighter than the lower, as a glass face."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        middle = (y0 + y1) // 2
        light = tuple(min(255, c + 70) for c in base[:3]) + (base[3],)
        self.vertical_gradient(light, base, (x0, y0, x1, middle))
        dark = tuple(max(0, c - 40) for c in base[:3]) + (base[3],)
        self.vertical_gradient(base, dark, (x0, middle, x1, y1))
        self.frame(tuple(max(0, c - 80) for c in base[:3]) + (255,), box)

    def frame(self, colour, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        for x in range(x0, x1):
            self.put(x, y0, colour)
            self.put(x, y1 - 1, colour)
        for y in range(y0, y1):
            self.put(x0, y, colour)
            self.put(x1 - 1, y, colour)

    def triangle(self, points, colour):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        (ax, ay), (bx, by), (cx, cy) = points

        def side(px, py, qx, qy, rx, ry):
            return (px - rx) * (qy - ry) - (qx - rx) * (py - ry)

        for y in range(int(min(ys)), int(max(ys)) + 1):
            for x in range(int(min(xs)), int(max(xs)) + 1):
                px, py = x + 0.5, y + 0.5
                d1 = side(px, py, ax, ay, bx, by)
                d2 = side(px, py, bx, by, cx, cy)
                d3 = side(px, py, cx, cy, ax, ay)
                negative = d1 < 0 or d2 < 0 or d3 < 0
                positive = d1 > 0 or d2 > 0 or d3 > 0
                if not (negative and positive):
                    self.put(x, y, colour)

    def thick_line(self, a, b, width, colour):
        (x0, y0), (x1, y1) = a, b
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 4) + 1
        r = width / 2
        for i in range(steps + 1):
            t = i / steps
            cx, cy = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for y in range(int(cy - r), int(cy + r) + 1):
                for x in range(int(cx - r), int(cx + r) + 1):
                    if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                        self.put(x, y, colour)

    def rounded_box(self, box, radius, colour):
        x0, y0, x1, y1 = box
        for y in range(y0, y1):
            for x in range(x0, x1):
                dx = max(x0 + radius - x - 0.5, 0, x + 0.5 - (x1 - radius))
                dy = max(y0 + radius - y - 0.5, 0, y + 0.5 - (y1 - radius))
                if dx * dx + dy * dy <= radius * radius:
                    self.put(x, y, colour)

    def png(self):
        rows = b"".join(
            b"\x00" + bytes(c for p in self.pixels[y * self.width:(y + 1) * self.width] for c in p)
            for y in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
                chunk(b"IEND", b""))


WHITE = (255, 255, 255, 255)
BLUE = (40, 110, 200, 255)
GREY = (150, 156, 166, 255)
DARK = (50, 54, 60, 255)


def dragger():
    c = Canvas(11, 12)
    c.triangle([(5.5, 0), (11, 6), (0, 6)], BLUE)
    c.rounded_box((0, 5, 11, 12), 2, BLUE)
    return c


def more_colors():
    c = Canvas(24, 24)
    hues = [(230, 60, 50, 255), (240, 200, 40, 255), (60, 180, 80, 255), (50, 120, 220, 255)]
    for i, colour in enumerate(hues):
        x, y = (i % 2) * 12, (i // 2) * 12
        c.rounded_box((x + 1, y + 1, x + 11, y + 11), 3, colour)
    return c


def button_arrow():
    c = Canvas(7, 4)
    c.triangle([(0, 0), (7, 0), (3.5, 4)], DARK)
    return c


def pick_weight():
    """Three strokes of growing width, for the line-weight button."""
    c = Canvas(16, 16)
    for i, width in enumerate((1, 2, 4)):
        y = 2 + i * 5
        c.thick_line((1, y + width / 2), (15, y + width / 2), width, DARK)
    return c


def pick_color():
    """A brush over a colour dot, for the colour buttons."""
    c = Canvas(16, 16)
    c.rounded_box((0, 6, 10, 16), 4, (230, 60, 50, 255))
    c.thick_line((6, 10), (15, 1), 3, DARK)
    return c


def pick_font():
    """A large and a small letter A, for the font-size button."""
    c = Canvas(16, 16)
    c.thick_line((1, 15), (5, 2), 2, DARK)
    c.thick_line((5, 2), (9, 15), 2, DARK)
    c.thick_line((3, 10), (7, 10), 1.5, DARK)
    c.thick_line((10, 15), (12.5, 8), 1.5, DARK)
    c.thick_line((12.5, 8), (15, 15), 1.5, DARK)
    return c


def check_mark():
    c = Canvas(13, 13)
    c.frame(DARK)
    c.thick_line((3, 6.5), (5.5, 9.5), 2, BLUE)
    c.thick_line((5.5, 9.5), (10, 3), 2, BLUE)
    return c


def glass_face(width, height, base):
    c = Canvas(width, height)
    c.glass(base)
    return c


def slider_thumb():
    c = Canvas(12, 18)
    c.rounded_box((0, 0, 12, 18), 3, GREY)
    c.glass((170, 176, 186, 255), (1, 1, 11, 17))
    return c


def combo_face():
    c = glass_face(80, 22, (225, 228, 234, 255))
    c.triangle([(66, 9), (74, 9), (70, 14)], DARK)
    return c


def scroll_arrow(up):
    c = glass_face(16, 16, (210, 214, 220, 255))
    if up:
        c.triangle([(4, 10), (12, 10), (8, 5)], DARK)
    else:
        c.triangle([(4, 6), (12, 6), (8, 11)], DARK)
    return c


def shrink_arrow(direction):
    """The collapse bars' arrows: up and down on 40 x 10, left and right on
    10 x 40, pointing the way the area behind the bar goes."""
    if direction in ("T", "D"):
        c = Canvas(40, 10)
        points = [(12, 8), (28, 8), (20, 2)] if direction == "T" else [(12, 2), (28, 2), (20, 8)]
    else:
        c = Canvas(10, 40)
        points = [(8, 12), (8, 28), (2, 20)] if direction == "L" else [(2, 12), (2, 28), (8, 20)]
    c.triangle(points, DARK)
    return c


def scroll_thumb():
    c = Canvas(16, 24)
    c.rounded_box((1, 0, 15, 24), 4, GREY)
    for y in (9, 12, 15):
        c.thick_line((5, y), (11, y), 1, WHITE)
    return c


def slider_bar(border):
    c = Canvas(64, 6)
    c.vertical_gradient((120, 124, 130, 255), (200, 204, 210, 255))
    c.frame(BLUE if border else DARK)
    return c


def slider_knob(base):
    c = Canvas(12, 18)
    c.rounded_box((0, 0, 12, 18), 3, GREY)
    c.glass(base, (1, 1, 11, 17))
    return c


def progress_track():
    c = Canvas(48, 10)
    c.vertical_gradient((200, 204, 210, 255), (236, 239, 244, 255), (0, 1, 48, 9))
    c.frame(DARK, (0, 1, 48, 9))
    return c


def progress_fill(head):
    c = Canvas(24 if head else 40, 10)
    c.vertical_gradient((90, 160, 240, 255), (30, 90, 180, 255), (0, 2, c.width, 8))
    if head:
        for y in range(2, 8):
            c.put(c.width - 1, y, (20, 60, 130, 255))
    return c


def progress_knob(base):
    c = Canvas(11, 14)
    c.rounded_box((0, 0, 11, 14), 3, DARK)
    c.glass(base, (1, 1, 10, 13))
    return c


def strip_corner():
    """The image strip's corner mark: a stack of two picture frames."""
    c = Canvas(14, 12)
    c.frame(GREY, (0, 0, 10, 8))
    c.frame(WHITE, (4, 4, 14, 12))
    return c


def strip_video():
    """The mark on thumbnails of videos: a film strip with a play arrow."""
    c = Canvas(12, 9)
    c.rounded_box((0, 0, 12, 9), 2, DARK)
    c.triangle([(4, 2), (4, 7), (9, 4)], WHITE)
    return c


def strip_track():
    """The image strip's scroll track: 12-pixel caps and a middle column at 13."""
    c = Canvas(40, 8)
    c.rounded_box((0, 0, 40, 8), 3, (120, 124, 130, 255))
    c.vertical_gradient((90, 94, 100, 255), (140, 144, 150, 255), (3, 2, 37, 6))
    return c


def strip_thumb(base):
    """The image strip's scroll thumb: 7-pixel ends and a column at 7 to stretch."""
    c = Canvas(24, 8)
    c.rounded_box((0, 0, 24, 8), 3, DARK)
    c.glass(base, (1, 1, 23, 7))
    return c


PICTURES = {
    "ButtonFaceDisabled.png": lambda: glass_face(48, 24, (200, 202, 206, 255)),
    "ButtonFace.png": lambda: glass_face(48, 24, (225, 228, 234, 255)),
    "ButtonFaceHover.png": lambda: glass_face(48, 24, (206, 233, 248, 255)),
    "ButtonFaceDown.png": lambda: glass_face(48, 24, (150, 190, 230, 255)),
    "SliderBar.png": lambda: slider_bar(False),
    "SliderBarBorder.png": lambda: slider_bar(True),
    "SliderKnobGlow.png": lambda: slider_knob((150, 200, 250, 255)),
    "SliderKnobDown.png": lambda: slider_knob((70, 120, 190, 255)),
    "ProgressBackGround.png": progress_track,
    "ProgressFull.png": lambda: progress_fill(False),
    "ProgressHeader.png": lambda: progress_fill(True),
    "ProgressTrackNormal.png": lambda: progress_knob((170, 176, 186, 255)),
    "ProgressTrackGlow.png": lambda: progress_knob((150, 200, 250, 255)),
    "ProgressTrackDown.png": lambda: progress_knob((70, 120, 190, 255)),
    "Dragger.png": dragger,
    "MoreColors.png": more_colors,
    "ButtonArrow.png": button_arrow,
    "CheckMark.png": check_mark,
    "PickWeight.png": pick_weight,
    "PickColor.png": pick_color,
    "PickFont.png": pick_font,
    "GlassNormal.png": lambda: glass_face(48, 24, (96, 150, 220, 255)),
    "GlassHover.png": lambda: glass_face(48, 24, (120, 180, 245, 255)),
    "GlassDown.png": lambda: glass_face(48, 24, (60, 110, 180, 255)),
    "SliderThumb.png": slider_thumb,
    "ComboFace.png": combo_face,
    "ScrollUp.png": lambda: scroll_arrow(True),
    "ScrollDown.png": lambda: scroll_arrow(False),
    "ScrollThumb.png": scroll_thumb,
    "ShrinkT.png": lambda: shrink_arrow("T"),
    "ShrinkD.png": lambda: shrink_arrow("D"),
    "ShrinkL.png": lambda: shrink_arrow("L"),
    "ShrinkR.png": lambda: shrink_arrow("R"),
    "StripPut.png": strip_corner,
    "StripVideo.png": strip_video,
    "StripTrack.png": strip_track,
    "StripThumbNormal.png": lambda: strip_thumb((170, 176, 186, 255)),
    "StripThumbGlow.png": lambda: strip_thumb((150, 200, 250, 255)),
    "StripThumbDown.png": lambda: strip_thumb((70, 120, 190, 255)),
}



# The tool bar's button pictures: 20 x 20 pictograms on a clear ground.
RED = (210, 50, 45, 255)
GREEN = (50, 160, 70, 255)
YELLOW = (235, 190, 70, 255)


def ring(c, centre, radii, width, colour, start=0.0, end=360.0):
    """An elliptic outline (or the part from start to end degrees,
    counter-clockwise from the right) drawn as short thick segments."""
    import math
    (cx, cy), (rx, ry) = centre, radii
    steps = 48
    points = []
    for i in range(steps + 1):
        a = math.radians(start + (end - start) * i / steps)
        points.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
    for a, b in zip(points, points[1:]):
        c.thick_line(a, b, width, colour)


def tool_picture(name):
    c = Canvas(20, 20)
    if name == "Open":
        c.rounded_box((2, 4, 9, 8), 1, YELLOW)
        c.rounded_box((2, 6, 18, 16), 1, YELLOW)
        c.frame(DARK, (2, 6, 18, 16))
    elif name in ("Save", "SaveAs"):
        c.rounded_box((3, 3, 17, 17), 2, BLUE)
        c.rounded_box((6, 3, 14, 8), 0, WHITE)
        c.rounded_box((6, 11, 14, 17), 0, GREY)
        if name == "SaveAs":
            c.thick_line((11, 18), (18, 11), 2.5, RED)
    elif name == "Region":
        # A dashed frame: two pixels on, one off.
        for i in range(3, 17):
            if i % 3 != 2:
                for x, y in ((i, 4), (i, 15), (3, i), (16, i), (i, 5), (i, 14), (4, i), (15, i)):
                    c.put(x, y, DARK)
    elif name == "Ruler":
        c.rounded_box((1, 7, 19, 14), 1, YELLOW)
        c.frame(DARK, (1, 7, 19, 14))
        for x in range(3, 18, 3):
            c.thick_line((x + 0.5, 8), (x + 0.5, 10 if x % 2 else 12), 1, DARK)
    elif name == "Length":
        c.thick_line((3, 10), (17, 10), 2, BLUE)
        c.thick_line((3, 5), (3, 15), 2, DARK)
        c.thick_line((17, 5), (17, 15), 2, DARK)
    elif name == "Angle":
        c.thick_line((3, 16), (17, 16), 2, BLUE)
        c.thick_line((3, 16), (14, 4), 2, BLUE)
        ring(c, (3, 16), (8, 8), 1.2, RED, 0, 48)
    elif name == "Distance":
        c.thick_line((3, 4), (17, 4), 2, DARK)
        c.thick_line((3, 16), (17, 16), 2, DARK)
        c.thick_line((10, 6), (10, 14), 2, BLUE)
    elif name == "PointDistance":
        c.thick_line((4, 15), (16, 5), 1.5, BLUE)
        c.rounded_box((2, 13, 7, 18), 2, RED)
        c.rounded_box((13, 2, 18, 7), 2, RED)
    elif name == "Curve":
        import math
        points = [(2 + x * 0.5, 10 - 6 * math.sin(x * 0.5 * math.pi / 8)) for x in range(33)]
        for a, b in zip(points, points[1:]):
            c.thick_line(a, b, 2, BLUE)
    elif name == "Circle":
        ring(c, (10, 10), (7, 7), 2, BLUE)
    elif name == "Arc":
        ring(c, (10, 13), (7, 7), 2, BLUE, 0, 180)
    elif name == "Ellipse":
        ring(c, (10, 10), (8, 5), 2, BLUE)
    elif name == "Rectangle":
        c.frame(BLUE, (3, 5, 17, 15))
        c.frame(BLUE, (4, 6, 16, 14))
    elif name == "Area":
        c.triangle([(3, 16), (17, 16), (8, 3)], (110, 160, 225, 255))
        c.thick_line((3, 16), (17, 16), 1.2, DARK)
        c.thick_line((17, 16), (8, 3), 1.2, DARK)
        c.thick_line((8, 3), (3, 16), 1.2, DARK)
    elif name == "Clipart":
        c.triangle([(10, 2), (17, 14), (3, 14)], YELLOW)
        c.triangle([(10, 18), (3, 6), (17, 6)], YELLOW)
    elif name == "Text":
        c.thick_line((4, 4), (16, 4), 2.5, DARK)
        c.thick_line((10, 4), (10, 17), 2.5, DARK)
    elif name == "Select":
        c.triangle([(5, 2), (5, 16), (15, 11)], DARK)
        c.thick_line((9, 12), (12, 18), 2, DARK)
    elif name == "Hand":
        c.rounded_box((5, 9, 16, 18), 3, YELLOW)
        for x in (6, 9, 12, 15):
            c.thick_line((x, 4 if x in (9, 12) else 6), (x, 11), 2.5, YELLOW)
        c.thick_line((4, 10), (6, 13), 2.5, YELLOW)
    elif name in ("CameraSettings", "Snapshot"):
        c.rounded_box((2, 6, 18, 17), 2, DARK)
        c.rounded_box((6, 3, 12, 7), 1, DARK)
        c.rounded_box((6, 8, 14, 16), 4, WHITE)
        c.rounded_box((8, 10, 12, 14), 2, BLUE)
        if name == "Snapshot":
            c.rounded_box((14, 7, 17, 9), 0, YELLOW)
    elif name == "Record":
        c.rounded_box((4, 4, 16, 16), 6, RED)
    elif name == "StopRecording":
        ring(c, (10, 10), (7, 7), 2, RED)
        c.rounded_box((7, 7, 13, 13), 0, DARK)
    elif name == "Play":
        c.triangle([(6, 3), (6, 17), (16, 10)], GREEN)
    elif name == "Pause":
        c.rounded_box((5, 4, 9, 16), 0, DARK)
        c.rounded_box((11, 4, 15, 16), 0, DARK)
    elif name == "Stop":
        c.rounded_box((5, 5, 15, 15), 1, DARK)
    else:
        raise ValueError(name)
    return c


TOOL_BUTTONS = ("Open", "Save", "SaveAs", "Region", "Ruler", "Length", "Angle", "Distance", "PointDistance",
                "Curve", "Circle", "Arc", "Ellipse", "Rectangle", "Area", "Clipart", "Text", "Select", "Hand",
                "CameraSettings", "Snapshot", "Record", "StopRecording", "Play", "Pause", "Stop")
PICTURES.update({"Tool%s.png" % name: (lambda name=name: tool_picture(name)) for name in TOOL_BUTTONS})

def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, draw in sorted(PICTURES.items()):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(draw().png())


if __name__ == "__main__":
    main()
