#!/usr/bin/env python3
"""Draws Quilm's simple raster icons into src/resources/icons (standard library only)."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(HERE, "..", "src", "resources", "icons")


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a)"""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def mask(x, y, size=64):
    # A rounded nasal mask: an ellipse with a darker cushion rim and a hose stub.
    cx, cy = size / 2, size / 2 - 4
    dx, dy = (x - cx) / 22.0, (y - cy) / 18.0
    d = math.hypot(dx, dy)
    if d <= 0.82:
        return (200, 225, 240, 255)
    if d <= 1.0:
        return (70, 110, 150, 255)
    if abs(x - cx) <= 5 and cy + 16 <= y <= size - 4:
        return (120, 120, 130, 255)
    return (0, 0, 0, 0)


def pushpin(x, y):
    # A red round head with a short grey needle pointing down-left: the pinned-graph marker.
    px, py = x + 0.5, y + 0.5
    if math.hypot(px - 10.5, py - 5.5) <= 4.5:
        shade = 1.0 - 0.35 * math.hypot(px - 9.0, py - 4.0) / 6.0
        return (int(210 * shade), int(40 * shade), int(40 * shade), 255)
    # The needle: the segment from (8, 8) to (2, 14), two pixels wide.
    t = max(0.0, min(1.0, ((px - 8) * -6 + (py - 8) * 6) / 72.0))
    if math.hypot(px - (8 - 6 * t), py - (8 + 6 * t)) <= 1.0:
        return (110, 110, 120, 255)
    return (0, 0, 0, 0)


def checkmark(x, y):
    # A green tick in a box: a result the user has already clicked.
    px, py = x + 0.5, y + 0.5
    if x in (1, 14) or y in (1, 14):
        if 1 <= x <= 14 and 1 <= y <= 14:
            return (60, 60, 60, 255)
    # The tick: a short stroke down to (6.5, 11.5), then a long one up to (12.5, 4.5).
    for (ax, ay, bx, by) in ((3.5, 8.0, 6.5, 11.5), (6.5, 11.5, 12.5, 4.5)):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
        if math.hypot(px - (ax + t * dx), py - (ay + t * dy)) <= 1.2:
            return (30, 150, 40, 255)
    if 1 <= x <= 14 and 1 <= y <= 14:
        return (255, 255, 255, 255)
    return (0, 0, 0, 0)


def empty_box(x, y):
    # The same box without the tick: a result not clicked yet.
    if 1 <= x <= 14 and 1 <= y <= 14:
        return (60, 60, 60, 255) if x in (1, 14) or y in (1, 14) else (255, 255, 255, 255)
    return (0, 0, 0, 0)


def cog(x, y):
    # A grey gear wheel with eight teeth and a hole in the middle.
    px, py = x + 0.5 - 8, y + 0.5 - 8
    r = math.hypot(px, py)
    angle = math.atan2(py, px)
    tooth = math.cos(angle * 8) > 0.3
    if r <= 2.2:
        return (0, 0, 0, 0)
    if r <= 5.2 or (tooth and r <= 7.4):
        return (90, 95, 105, 255)
    return (0, 0, 0, 0)


def refresh(x, y):
    # A dark blue circular arrow, open at the upper right, its head pointing clockwise into the gap:
    # the y-axis scaling control's reset button.
    px, py = x + 0.5, y + 0.5
    cx, cy = 8.0, 8.5
    r = math.hypot(px - cx, py - cy)
    angle = math.degrees(math.atan2(cy - py, px - cx)) % 360  # 0 to the right, counter-clockwise
    colour = (30, 80, 160, 255)
    if 4.3 <= r <= 6.2 and not (20 <= angle <= 75):
        return colour
    # The head: a triangle at the ring's end at 75 degrees, pointing clockwise (down and right).
    ex, ey = cx + 5.25 * math.cos(math.radians(75)), cy - 5.25 * math.sin(math.radians(75))
    tip = (ex + 3.5, ey + 1.5)
    base1 = (ex - 0.8, ey - 3.0)
    base2 = (ex - 0.8, ey + 3.0)

    def side(a, b, p):
        return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])

    p = (px, py)
    s1, s2, s3 = side(base1, tip, p), side(tip, base2, p), side(base2, base1, p)
    if (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0):
        return colour
    return (0, 0, 0, 0)


def white_tick(x, y):
    # A white check mark for the checked state of the context menu's check boxes.
    px, py = x + 0.5, y + 0.5

    def near(ax, ay, bx, by):
        t = max(0.0, min(1.0, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
        return math.hypot(px - (ax + t * (bx - ax)), py - (ay + t * (by - ay)))

    if min(near(3.5, 8.5, 6.5, 11.5), near(6.5, 11.5, 12.5, 4.5)) <= 1.1:
        return (255, 255, 255, 255)
    return (0, 0, 0, 0)


if __name__ == "__main__":
    os.makedirs(ICONS, exist_ok=True)
    write_png(os.path.join(ICONS, "mask.png"), 64, 64, mask)
    write_png(os.path.join(ICONS, "pushpin.png"), 16, 16, pushpin)
    write_png(os.path.join(ICONS, "checkmark.png"), 16, 16, checkmark)
    write_png(os.path.join(ICONS, "empty_box.png"), 16, 16, empty_box)
    write_png(os.path.join(ICONS, "cog.png"), 16, 16, cog)
    write_png(os.path.join(ICONS, "refresh.png"), 16, 16, refresh)
    write_png(os.path.join(ICONS, "white_tick.png"), 16, 16, white_tick)
