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


# --- Smoothed icons: shapes on continuous coordinates, averaged over several samples per pixel ---

def smoothed(shape, samples=4):
    """Turns shape(px, py) -> (r, g, b, a) or None into a pixel function with anti-aliased edges."""
    def pixel(x, y):
        acc = [0.0, 0.0, 0.0, 0.0]
        for i in range(samples):
            for j in range(samples):
                c = shape(x + (i + 0.5) / samples, y + (j + 0.5) / samples)
                if c:
                    a = c[3] / 255.0
                    acc[0] += c[0] * a
                    acc[1] += c[1] * a
                    acc[2] += c[2] * a
                    acc[3] += a
        n = samples * samples
        if acc[3] <= 0:
            return (0, 0, 0, 0)
        return (int(round(acc[0] / acc[3])), int(round(acc[1] / acc[3])), int(round(acc[2] / acc[3])),
                int(round(255 * acc[3] / n)))
    return pixel


def scaled(shape, size):
    """Lets a shape drawn on a 0..1 square be written at any size."""
    return lambda px, py: shape(px / size, py / size)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def in_polygon(px, py, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        (xi, yi), (xj, yj) = points[i], points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def in_rounded_rect(px, py, x0, y0, x1, y1, r):
    if not (x0 <= px <= x1 and y0 <= py <= y1):
        return False
    cx = min(max(px, x0 + r), x1 - r)
    cy = min(max(py, y0 + r), y1 - r)
    return math.hypot(px - cx, py - cy) <= r


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def radial(light, dark, px, py, cx, cy, reach):
    """Shades from `light` at (cx, cy) to `dark` at distance `reach` and beyond: a lit, rounded look."""
    return mix(light, dark, min(1.0, math.hypot(px - cx, py - cy) / reach))


NAV_BLUE = (30, 80, 160, 255)


def arrow_left_shape(px, py):
    # A dark blue arrow pointing left: the previous-day button.
    if in_polygon(px, py, ((1.5, 8.0), (8.0, 2.0), (8.0, 14.0))):
        return NAV_BLUE
    if 7.0 <= px <= 14.0 and 6.0 <= py <= 10.0:
        return NAV_BLUE
    return None


def arrow_right_shape(px, py):
    # The same arrow mirrored: the next-day button.
    return arrow_left_shape(16.0 - px, py)


def arrow_end_shape(px, py):
    # An arrow pointing right into a bar: jump to the most recent day.
    if 12.0 <= px <= 14.0 and 2.0 <= py <= 14.0:
        return NAV_BLUE
    if in_polygon(px, py, ((11.0, 8.0), (5.0, 2.0), (5.0, 14.0))):
        return NAV_BLUE
    if 1.0 <= px <= 6.0 and 6.0 <= py <= 10.0:
        return NAV_BLUE
    return None


def question_mark_shape(px, py):
    # A white question mark on a blue disc: the graph help button.
    r = math.hypot(px - 8.0, py - 8.0)
    if r > 7.5:
        return None
    white = (255, 255, 255, 255)
    # The hook: an arc round (8, 5.8) from the upper left over the top and down to the stem below it.
    ar = math.hypot(px - 8.0, py - 5.8)
    angle = math.degrees(math.atan2(5.8 - py, px - 8.0))  # 0 to the right, counter-clockwise
    if abs(ar - 2.4) <= 0.95 and -90 <= angle <= 160:
        return white
    if 7.0 <= px <= 9.0 and 7.5 <= py <= 10.0:
        return white
    if math.hypot(px - 8.0, py - 12.4) <= 1.1:
        return white
    return radial((70, 130, 210, 255), (30, 80, 160, 255), px, py, 6.0, 5.0, 10.0)


def session_on_shape(px, py):
    # A green disc with a white tick: a session switched on.
    r = math.hypot(px - 8.0, py - 8.0)
    if r > 7.3:
        return None
    if min(segment_distance(px, py, 4.3, 8.3, 7.0, 11.0), segment_distance(px, py, 7.0, 11.0, 11.8, 5.2)) <= 1.15:
        return (255, 255, 255, 255)
    return radial((90, 190, 90, 255), (35, 135, 50, 255), px, py, 6.0, 5.0, 9.0)


def session_off_shape(px, py):
    # A grey ring, empty inside: a session switched off.
    r = math.hypot(px - 8.0, py - 8.0)
    if 5.6 <= r <= 7.2:
        return (135, 135, 140, 255)
    return None


def up_down_shape(px, py):
    # Two dark grey triangles, one pointing up and one down: sort or reorder.
    grey = (80, 85, 95, 255)
    if in_polygon(px, py, ((8.0, 1.0), (14.0, 7.0), (2.0, 7.0))):
        return grey
    if in_polygon(px, py, ((8.0, 15.0), (14.0, 9.0), (2.0, 9.0))):
        return grey
    return None


def warning_shape(px, py):
    # A yellow triangle with a dark rim and a black exclamation mark.
    outer = ((8.0, 0.5), (15.7, 15.0), (0.3, 15.0))
    inner = ((8.0, 2.8), (14.0, 14.0), (2.0, 14.0))
    if not in_polygon(px, py, outer):
        return None
    if not in_polygon(px, py, inner):
        return (150, 110, 0, 255)
    if (7.0 <= px <= 9.0 and 5.5 <= py <= 10.0) or math.hypot(px - 8.0, py - 12.2) <= 1.0:
        return (20, 20, 20, 255)
    return (255, 205, 40, 255)


def face_shape(smiling):
    # A pale yellow face on a 0..1 square: a frown for a day with no data, a smile for a night
    # without events.
    def shape(u, v):
        r = math.hypot(u - 0.5, v - 0.5)
        if r > 0.46:
            return None
        if r > 0.43:
            return (120, 100, 40, 255)
        dark = (70, 60, 40, 255)
        for ex in (0.36, 0.64):
            if math.hypot((u - ex) / 0.045, (v - 0.39) / 0.07) <= 1.0:
                return dark
        # The mouth: the lower part of a circle round (0.5, 0.48), or the upper part of one round (0.5, 0.86).
        if smiling:
            if abs(math.hypot(u - 0.5, v - 0.48) - 0.22) <= 0.025 and v >= 0.6:
                return dark
        elif abs(math.hypot(u - 0.5, v - 0.86) - 0.22) <= 0.025 and v <= 0.72:
            return dark
        return radial((255, 235, 140, 255), (240, 200, 80, 255), u, v, 0.38, 0.3, 0.6)
    return shape


def logo_shape(u, v):
    # Quilm's emblem on a 0..1 square: a crescent moon over a gentle breathing wave, on a night-blue disc.
    r = math.hypot(u - 0.5, v - 0.5)
    if r > 0.48:
        return None
    if r > 0.455:
        return (200, 220, 240, 255)
    # Two breathing waves across the lower half.
    for base, amp, width, colour in ((0.66, 0.06, 0.028, (120, 200, 240, 255)),
                                     (0.77, 0.04, 0.018, (80, 150, 215, 255))):
        wave = base - amp * math.sin((u - 0.1) * 2 * math.pi * 1.25)
        if abs(v - wave) <= width:
            return colour
    # The crescent: a disc with a shifted disc taken out of it.
    if math.hypot(u - 0.42, v - 0.36) <= 0.17 and math.hypot(u - 0.50, v - 0.31) > 0.14:
        return radial((255, 250, 225, 255), (235, 225, 170, 255), u, v, 0.32, 0.34, 0.2)
    for sx, sy, sr in ((0.66, 0.24, 0.018), (0.74, 0.38, 0.013), (0.58, 0.16, 0.011)):
        if math.hypot(u - sx, v - sy) <= sr:
            return (230, 240, 255, 255)
    return radial((40, 90, 160, 255), (15, 35, 85, 255), u, v, 0.5, 0.2, 0.7)


def device_shape(body, front, width=1.0, height=1.0, radius=0.1, tub=None):
    """A generic bedside breathing device on a 0..1 square: a rounded box with a small screen, a knob,
    a hose outlet on top and, where given, a water tub of colour `tub` on its right."""
    x0, x1 = 0.5 - 0.42 * width, 0.5 + 0.42 * width
    y1 = 0.8
    y0 = y1 - 0.5 * height
    tub_x0 = x1 - 0.24 * width if tub else None
    outlet_x = (x0 + (tub_x0 if tub else x1)) / 2 + 0.12

    def shape(u, v):
        # A soft shadow under the box.
        shadow = math.hypot((u - 0.5) / (0.46 * width), (v - y1 - 0.04) / 0.05)
        inside_box = in_rounded_rect(u, v, x0, y0, x1, y1, radius)
        if inside_box:
            edge = min(u - x0, x1 - u, v - y0, y1 - v)
            if edge < 0.025:
                return mix(body, (0, 0, 0, 255), 0.35)
            if tub and u >= tub_x0:
                if u < tub_x0 + 0.02:
                    return mix(body, (0, 0, 0, 255), 0.3)
                water = v > y0 + 0.45 * (y1 - y0)
                return mix(tub, (40, 110, 190, 255), 0.45) if water else tub
            # The front panel with the screen and a knob.
            fx0, fx1 = x0 + 0.05, (tub_x0 if tub else x1) - 0.05
            fy0, fy1 = y0 + 0.08 * height + 0.04, y1 - 0.05
            if in_rounded_rect(u, v, fx0, fy0, fx1, fy1, 0.04):
                sx0, sx1 = fx0 + 0.04, fx0 + 0.04 + 0.42 * (fx1 - fx0)
                sy0, sy1 = fy0 + 0.05, fy1 - 0.05
                if in_rounded_rect(u, v, sx0, sy0, sx1, sy1, 0.02):
                    if sy0 + 0.04 <= v <= sy0 + 0.065 and sx0 + 0.03 <= u <= sx1 - 0.05:
                        return (150, 230, 250, 255)
                    if sy0 + 0.09 <= v <= sy0 + 0.105 and sx0 + 0.03 <= u <= sx1 - 0.12:
                        return (110, 190, 220, 255)
                    return (25, 35, 50, 255)
                kx, ky = (sx1 + fx1) / 2, (fy0 + fy1) / 2
                kr = math.hypot(u - kx, v - ky)
                knob = min(0.09, (fx1 - sx1) / 3)
                if kr <= knob:
                    return (60, 65, 75, 255) if kr > knob * 0.7 else (120, 125, 135, 255)
                return front
            return mix(body, (255, 255, 255, 255), 0.15 * (1 - (v - y0) / (y1 - y0)))
        # The hose outlet: a short round stub on top with a darker rim.
        if abs(u - outlet_x) <= 0.075 and y0 - 0.12 <= v <= y0 + 0.01:
            if v <= y0 - 0.1:
                return (55, 60, 70, 255)
            return mix((150, 155, 165, 255), (95, 100, 110, 255), abs(u - outlet_x) / 0.075)
        if shadow <= 1.0:
            return (0, 0, 0, int(70 * (1 - shadow)))
        return None
    return shape


# --- The pie chart's stand-in on a day whose event channels hold no events: "0.0" in green ---


def write_gif(path, width, height, pixel):
    """An 8-bit GIF of pixel(x, y) -> (r, g, b, a), composed on white; its LZW codes stay 9 bits
    wide (a clear code every 250 pixels), which any reader takes and needs no compressor."""
    rgb = []
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            rgb.append(tuple(int(round(c * a / 255 + 255 * (1 - a / 255))) for c in (r, g, b)))
    palette = sorted(set(rgb))
    assert len(palette) <= 256
    index = {c: i for i, c in enumerate(palette)}
    palette += [(0, 0, 0)] * (256 - len(palette))
    codes = []
    for i, c in enumerate(rgb):
        if i % 250 == 0:
            codes.append(256)
        codes.append(index[c])
    codes.append(257)
    bits, nbits, data = 0, 0, bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += 9
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    for c in palette:
        out += bytes(c)
    out += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + bytes([8])
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    out += b"\x00;"
    with open(path, "wb") as f:
        f.write(out)


def zero_events_shape(px, py):
    # Two rings and a point: "0.0", the day's event index, in a calm green.
    green = (40, 150, 70, 255)
    for cx in (38.0, 117.0):
        d = math.hypot((px - cx) / 22.0, (py - 40.0) / 30.0)
        if 0.68 <= d <= 1.0:
            return green
    if math.hypot(px - 77.5, py - 64.0) <= 6.0:
        return green
    return (0, 0, 0, 0)


# --- The main window's navigation and side-panel icons, on a 0..1 square ---

def outlined(u, v, inside, fill, rim, width):
    """`fill` where inside(u, v) holds and a point `width` away in every direction does too, `rim` in between."""
    if not inside(u, v):
        return None
    for du, dv in ((width, 0), (-width, 0), (0, width), (0, -width)):
        if not inside(u + du, v + dv):
            return rim
    return fill


def home_shape(u, v):
    # A house: a red roof over cream walls with a brown door and a blue window.
    roof = ((0.5, 0.1), (0.94, 0.5), (0.06, 0.5))
    if in_polygon(u, v, roof):
        return outlined(u, v, lambda a, b: in_polygon(a, b, roof), (205, 60, 50, 255), (130, 35, 30, 255), 0.03)
    if 0.68 <= u <= 0.78 and 0.14 <= v <= 0.36:
        return (120, 70, 50, 255)
    walls = (0.17, 0.48, 0.83, 0.9)
    if walls[0] <= u <= walls[2] and walls[1] <= v <= walls[3]:
        if 0.42 <= u <= 0.58 and 0.62 <= v <= 0.9:
            return (135, 85, 45, 255) if math.hypot(u - 0.54, v - 0.77) > 0.018 else (240, 200, 80, 255)
        if in_rounded_rect(u, v, 0.24, 0.58, 0.36, 0.72, 0.01):
            return (110, 170, 230, 255) if abs(u - 0.3) > 0.008 and abs(v - 0.65) > 0.008 else (255, 255, 255, 255)
        if min(u - walls[0], walls[2] - u, walls[3] - v) < 0.025:
            return (150, 130, 100, 255)
        return (245, 232, 200, 255)
    return None


def eye_shape(u, v):
    # An open eye: a white almond with a blue iris and a black pupil.
    def almond(a, b):
        half = 0.28 * max(0.0, 1 - ((a - 0.5) / 0.44) ** 2)
        return abs(b - 0.5) <= half
    if not almond(u, v):
        return None
    if outlined(u, v, almond, True, False, 0.035) is False:
        return (40, 50, 70, 255)
    r = math.hypot(u - 0.5, v - 0.5)
    if r <= 0.08:
        return (15, 15, 20, 255) if math.hypot(u - 0.46, v - 0.46) > 0.025 else (255, 255, 255, 255)
    if r <= 0.19:
        return radial((110, 170, 230, 255), (30, 80, 160, 255), u, v, 0.5, 0.5, 0.19)
    return (250, 250, 252, 255)


def magnifier_shape(u, v):
    # A magnifying glass: a dark ring round pale blue glass, its handle to the lower right.
    r = math.hypot(u - 0.42, v - 0.42)
    if r <= 0.25:
        return radial((235, 245, 255, 255), (165, 200, 230, 255), u, v, 0.34, 0.34, 0.3)
    if r <= 0.33:
        return (60, 70, 85, 255)
    if segment_distance(u, v, 0.66, 0.66, 0.88, 0.88) <= 0.075:
        return (110, 70, 40, 255)
    return None


def bar_chart_shape(u, v):
    # A small bar chart: four coloured bars of different heights standing on dark axes.
    dark = (60, 65, 75, 255)
    if (0.1 <= u <= 0.15 and 0.08 <= v <= 0.9) or (0.1 <= u <= 0.92 and 0.85 <= v <= 0.9):
        return dark
    bars = ((0.21, 0.5, (70, 130, 210, 255)), (0.39, 0.25, (60, 170, 90, 255)),
            (0.57, 0.6, (230, 160, 40, 255)), (0.75, 0.38, (200, 70, 60, 255)))
    for x0, top, colour in bars:
        if x0 <= u <= x0 + 0.13 and top <= v < 0.85:
            if u >= x0 + 0.1:
                return mix(colour, (0, 0, 0, 255), 0.25)
            return colour
    return None


def oximeter_shape(u, v):
    # A finger pulse oximeter: a blue clip with a finger pushed in from the left and a small
    # screen on top showing a red pulse wave.
    finger = in_rounded_rect(u, v, 0.02, 0.52, 0.72, 0.7, 0.09)
    if finger and u < 0.2:
        return (235, 190, 160, 255) if v > 0.545 else (190, 140, 115, 255)
    body = in_rounded_rect(u, v, 0.18, 0.2, 0.86, 0.84, 0.12)
    if not body:
        return None
    if finger:
        return (230, 185, 155, 255) if abs(u - 0.64) > 0.015 else (200, 150, 125, 255)
    if 0.49 <= v <= 0.73 and u <= 0.76:
        return (35, 45, 60, 255)  # the slot round the finger
    if in_rounded_rect(u, v, 0.28, 0.27, 0.76, 0.45, 0.03):
        wave = 0.37 - 0.06 * math.exp(-((u - 0.45) / 0.025) ** 2) + 0.04 * math.exp(-((u - 0.5) / 0.02) ** 2)
        if abs(v - wave) <= 0.012 + 0.01 * (abs(u - 0.47) < 0.05):
            return (240, 70, 70, 255)
        return (20, 30, 40, 255)
    return outlined(u, v, lambda a, b: in_rounded_rect(a, b, 0.18, 0.2, 0.86, 0.84, 0.12),
                    radial((110, 160, 220, 255), (40, 90, 165, 255), u, v, 0.4, 0.3, 0.6), (25, 55, 110, 255), 0.025)


def sdcard_shape(u, v):
    # An SD card upright: a dark blue card with its top right corner cut off, gold contacts
    # along the top and a white label.
    card = ((0.2, 0.06), (0.64, 0.06), (0.8, 0.22), (0.8, 0.94), (0.2, 0.94))
    if not in_polygon(u, v, card):
        return None
    edge = outlined(u, v, lambda a, b: in_polygon(a, b, card), None, (15, 30, 60, 255), 0.025)
    if edge:
        return edge
    for i in range(5):
        x0 = 0.26 + i * 0.09
        if x0 <= u <= x0 + 0.055 and 0.11 <= v <= 0.27 - (0.05 if i == 4 else 0):
            return (225, 180, 60, 255)
    if in_rounded_rect(u, v, 0.27, 0.46, 0.73, 0.86, 0.03):
        if 0.33 <= u <= 0.67 and (0.55 <= v <= 0.59 or 0.66 <= v <= 0.7):
            return (120, 140, 170, 255)
        return (240, 244, 250, 255)
    return radial((70, 110, 180, 255), (30, 55, 110, 255), u, v, 0.4, 0.3, 0.7)


def calendar_shape(u, v):
    # A desk calendar page: a red band with two rings over a white sheet of day squares, one marked.
    if not in_rounded_rect(u, v, 0.12, 0.14, 0.88, 0.9, 0.06):
        if in_rounded_rect(u, v, 0.3, 0.06, 0.36, 0.22, 0.03) or in_rounded_rect(u, v, 0.64, 0.06, 0.7, 0.22, 0.03):
            return (90, 95, 105, 255)
        return None
    if in_rounded_rect(u, v, 0.3, 0.06, 0.36, 0.22, 0.03) or in_rounded_rect(u, v, 0.64, 0.06, 0.7, 0.22, 0.03):
        return (90, 95, 105, 255)
    edge = outlined(u, v, lambda a, b: in_rounded_rect(a, b, 0.12, 0.14, 0.88, 0.9, 0.06), None,
                    (70, 75, 85, 255), 0.02)
    if edge:
        return edge
    if v < 0.32:
        return (200, 60, 55, 255)
    col, row = int((u - 0.17) / 0.14), int((v - 0.37) / 0.13)
    if 0 <= col < 5 and 0 <= row < 4:
        cu, cv = 0.17 + col * 0.14, 0.37 + row * 0.13
        if cu + 0.015 <= u <= cu + 0.115 and cv + 0.015 <= v <= cv + 0.1:
            return (60, 130, 210, 255) if (col, row) == (2, 1) else (200, 210, 222, 255)
    return (250, 250, 252, 255)


def statistics_shape(u, v):
    # A report sheet: a white page with a blue heading, rows of grey text and a small pie chart.
    page = (0.16, 0.06, 0.84, 0.94)
    if not in_rounded_rect(u, v, page[0], page[1], page[2], page[3], 0.04):
        return None
    edge = outlined(u, v, lambda a, b: in_rounded_rect(a, b, page[0], page[1], page[2], page[3], 0.04), None,
                    (80, 85, 95, 255), 0.02)
    if edge:
        return edge
    if 0.24 <= u <= 0.76 and 0.13 <= v <= 0.21:
        return (40, 90, 170, 255)
    r = math.hypot(u - 0.62, v - 0.72)
    if r <= 0.13:
        angle = math.atan2(v - 0.72, u - 0.62)
        return (230, 150, 40, 255) if -math.pi / 2 <= angle <= 0.6 else (60, 160, 90, 255)
    for i in range(5):
        y0 = 0.29 + i * 0.08
        width = 0.76 if i < 3 else 0.44
        if 0.24 <= u <= width and y0 <= v <= y0 + 0.03:
            return (150, 155, 165, 255)
    return (252, 252, 252, 255)


def sdcard_lock_shape(u, v):
    # The SD card with a gold padlock in front of its lower right corner.
    if in_rounded_rect(u, v, 0.5, 0.62, 0.9, 0.94, 0.05):
        return outlined(u, v, lambda a, b: in_rounded_rect(a, b, 0.5, 0.62, 0.9, 0.94, 0.05),
                        (235, 185, 50, 255), (120, 85, 20, 255), 0.03)
    if 0.44 <= v <= 0.64 and abs(math.hypot(u - 0.7, v - 0.5) - 0.12) <= 0.035 and v <= 0.62:
        return (110, 110, 120, 255)
    return sdcard_shape(u * 0.9 - 0.05, v)


def help_shape(u, v):
    # The graph help button's question mark disc, at the navigation buttons' size.
    return question_mark_shape(u * 16.0, v * 16.0)


def bookmark_shape(u, v):
    # A red ribbon bookmark with a notch cut into its lower end.
    ribbon = ((0.25, 0.06), (0.75, 0.06), (0.75, 0.94), (0.5, 0.72), (0.25, 0.94))
    if not in_polygon(u, v, ribbon):
        return None
    fill = radial((235, 90, 80, 255), (185, 40, 40, 255), u, v, 0.4, 0.3, 0.6)
    return outlined(u, v, lambda a, b: in_polygon(a, b, ribbon), fill, (120, 25, 25, 255), 0.05)


def trophy_shape(u, v):
    # A gold cup with two handles on a short stem and a dark base: the records.
    gold = radial((255, 230, 120, 255), (200, 140, 20, 255), u, v, 0.4, 0.25, 0.45)
    if in_rounded_rect(u, v, 0.25, 0.84, 0.75, 0.95, 0.03):
        return (90, 60, 40, 255)
    if in_rounded_rect(u, v, 0.33, 0.76, 0.67, 0.85, 0.02) or (abs(u - 0.5) <= 0.05 and 0.55 <= v <= 0.78):
        return mix(gold, (0, 0, 0, 255), 0.15)
    # The bowl: the lower half of an ellipse under a flat rim.
    if 0.08 <= v <= 0.2 and abs(u - 0.5) <= 0.3:
        return gold
    if v > 0.14 and math.hypot((u - 0.5) / 0.3, (v - 0.14) / 0.46) <= 1.0:
        return gold
    for cx in (0.2, 0.8):
        if abs(math.hypot((u - cx) / 0.13, (v - 0.3) / 0.14) - 1.0) <= 0.3 and abs(u - 0.5) > 0.28:
            return mix(gold, (0, 0, 0, 255), 0.1)
    return None


# --- The graph-layout manager's buttons ---


def plus_shape(px, py):
    # A green plus: add a layout.
    green = (40, 150, 60, 255)
    if (6.5 <= px <= 9.5 and 2.0 <= py <= 14.0) or (2.0 <= px <= 14.0 and 6.5 <= py <= 9.5):
        return green
    return None


def trash_can_shape(px, py):
    # A grey bin with a lid and a handle: delete a layout.
    dark, body = (70, 70, 75, 255), (150, 150, 158, 255)
    if 6.0 <= px <= 10.0 and 1.5 <= py <= 3.0:
        return dark
    if 2.5 <= px <= 13.5 and 3.0 <= py <= 4.5:
        return dark
    if in_polygon(px, py, ((3.5, 5.0), (12.5, 5.0), (11.5, 14.5), (4.5, 14.5))):
        for x in (6.0, 8.0, 10.0):
            if abs(px - x) <= 0.5 and 6.5 <= py <= 13.0:
                return dark
        return body
    return None


def update_shape(px, py):
    # A blue arrow down into a tray: store the view's layout over a saved one.
    if in_polygon(px, py, ((4.0, 6.5), (12.0, 6.5), (8.0, 11.0))) or (6.5 <= px <= 9.5 and 1.5 <= py <= 7.0):
        return NAV_BLUE
    if (2.0 <= px <= 14.0 and 12.5 <= py <= 14.5) or ((2.0 <= px <= 3.5 or 12.5 <= px <= 14.0) and 9.5 <= py <= 14.5):
        return (70, 70, 75, 255)
    return None


def restore_shape(px, py):
    # The refresh arrow turned the other way: bring a saved layout back.
    c = refresh(int(15 - px), int(py))
    return c if c[3] else None


def rename_shape(px, py):
    # A pencil lying from the lower left to the upper right: rename a layout.
    d = segment_distance(px, py, 3.0, 13.0, 13.0, 3.0)
    t = ((px - 3.0) - (py - 13.0)) / 20.0  # 0 at the tip, 1 at the eraser
    if d <= 2.0 and t >= 0.0:
        if t < 0.12:
            return (40, 40, 40, 255)
        if t < 0.3:
            return (225, 190, 140, 255)
        if t < 0.82:
            return (240, 190, 40, 255)
        if t <= 1.0:
            return (230, 120, 140, 255)
    return None


# --- The report manager's, report editor's, preferences' and oximetry wizard's buttons, on a 0..1 square ---


def lock_shape(u, v):
    # A gold padlock with a grey shackle and a dark keyhole: a report that cannot be changed.
    body = (0.2, 0.44, 0.8, 0.92)
    if in_rounded_rect(u, v, body[0], body[1], body[2], body[3], 0.08):
        if math.hypot(u - 0.5, v - 0.62) <= 0.07 or (abs(u - 0.5) <= 0.03 and 0.62 <= v <= 0.8):
            return (60, 45, 20, 255)
        fill = radial((250, 215, 100, 255), (200, 145, 30, 255), u, v, 0.4, 0.5, 0.5)
        return outlined(u, v, lambda a, b: in_rounded_rect(a, b, body[0], body[1], body[2], body[3], 0.08),
                        fill, (125, 85, 15, 255), 0.035)
    # The shackle: the upper half of a ring, with straight legs down into the body.
    r = math.hypot(u - 0.5, v - 0.3)
    if v <= 0.3 and 0.15 <= r <= 0.23:
        return (120, 125, 135, 255)
    if 0.3 < v < 0.46 and 0.15 <= abs(u - 0.5) <= 0.23:
        return (120, 125, 135, 255)
    return None


def page_shape(x0, y0, x1, y1, fold):
    """A white sheet with its upper right corner folded over and grey lines of text."""
    outline = ((x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1))

    def shape(u, v):
        if not in_polygon(u, v, outline):
            return None
        edge = outlined(u, v, lambda a, b: in_polygon(a, b, outline), None, (80, 85, 95, 255), 0.03)
        if edge:
            return edge
        # The fold: the triangle under the corner's diagonal, a shade darker.
        if u > x1 - fold and v < y0 + fold and (u - (x1 - fold)) <= (v - y0) + 0.01:
            return (205, 210, 218, 255)
        for i in range(6):
            ly = y0 + fold + 0.06 + i * 0.1
            right = x1 - 0.08 if i % 3 != 2 else x0 + 0.55 * (x1 - x0)
            if ly + 0.035 < y1 - 0.04 and x0 + 0.08 <= u <= right and ly <= v <= ly + 0.035:
                return (145, 150, 160, 255)
        return (252, 252, 252, 255)
    return shape


def document_shape(u, v):
    # A single page: a report the user made.
    return page_shape(0.18, 0.06, 0.82, 0.94, 0.2)(u, v)


def copy_shape(u, v):
    # Two pages, one over the other: copy a report or a variety.
    front = page_shape(0.34, 0.26, 0.92, 0.96, 0.16)(u, v)
    if front:
        return front
    return page_shape(0.08, 0.04, 0.66, 0.74, 0.16)(u, v)


def play_shape(u, v):
    # A green triangle pointing right: run the query.
    triangle = ((0.22, 0.1), (0.88, 0.5), (0.22, 0.9))
    if not in_polygon(u, v, triangle):
        return None
    fill = radial((110, 200, 110, 255), (35, 140, 55, 255), u, v, 0.35, 0.35, 0.6)
    return outlined(u, v, lambda a, b: in_polygon(a, b, triangle), fill, (25, 95, 40, 255), 0.04)


def cancel_shape(u, v):
    # A white cross on a red disc: leave without saving.
    r = math.hypot(u - 0.5, v - 0.5)
    if r > 0.45:
        return None
    if min(segment_distance(u, v, 0.32, 0.32, 0.68, 0.68), segment_distance(u, v, 0.32, 0.68, 0.68, 0.32)) <= 0.065:
        return (255, 255, 255, 255)
    if r > 0.41:
        return (130, 25, 25, 255)
    return radial((235, 95, 85, 255), (185, 35, 35, 255), u, v, 0.4, 0.35, 0.5)


def save_shape(u, v):
    # A floppy disk: a dark blue square with a cut corner, a metal shutter at the top and a white label.
    disk = ((0.08, 0.08), (0.78, 0.08), (0.92, 0.22), (0.92, 0.92), (0.08, 0.92))
    if not in_polygon(u, v, disk):
        return None
    edge = outlined(u, v, lambda a, b: in_polygon(a, b, disk), None, (20, 35, 70, 255), 0.03)
    if edge:
        return edge
    if 0.26 <= u <= 0.7 and 0.08 <= v <= 0.36:
        if 0.54 <= u <= 0.64 and 0.13 <= v <= 0.31:
            return (40, 55, 90, 255)
        return mix((215, 220, 228, 255), (150, 158, 170, 255), (u - 0.26) / 0.44)
    if in_rounded_rect(u, v, 0.18, 0.5, 0.82, 0.92, 0.03):
        if 0.26 <= u <= 0.74 and (0.62 <= v <= 0.66 or 0.74 <= v <= 0.78):
            return (150, 165, 190, 255)
        return (248, 248, 250, 255)
    return radial((80, 120, 190, 255), (35, 60, 125, 255), u, v, 0.4, 0.3, 0.7)


def gear_shape(u, v):
    # A grey gear wheel with eight rounded teeth round a hole: the preferences.
    px, py = u - 0.5, v - 0.5
    r = math.hypot(px, py)
    angle = math.atan2(py, px)
    tooth = math.cos(angle * 8) > 0.2
    if r <= 0.14:
        return None
    if r <= 0.33 or (tooth and r <= 0.46):
        fill = radial((175, 180, 190, 255), (90, 95, 105, 255), u, v, 0.38, 0.36, 0.5)
        inner_edge = r <= 0.17
        outer_edge = r > (0.43 if tooth else 0.3)
        if inner_edge or outer_edge:
            return (60, 65, 75, 255)
        return fill
    return None


def time_alignment_example():
    """Three stacked graphs of a quarter hour (flow rate, sleep stage, movement) with two moments
    framed where an irregular breath, a stage change and a movement spike fall together."""
    width, height = 977, 538
    panels = [(14, 170), (190, 346), (366, 522)]  # top and bottom of each plot
    left, right = 60, width - 14
    events = (320, 690)

    def near_event(x, reach):
        return min(abs(x - e) for e in events) < reach

    def flow(x):
        base = 28 * math.sin(x / 9.0)
        if near_event(x, 22):
            base = 62 * math.sin(x / 3.1) * math.cos(x / 7.3) + 18 * math.sin(x * 1.7)
        return base

    def stage(x):
        # Deep sleep, then lighter after the first event, then REM after the second.
        if x < events[0]:
            return -45
        if x < events[1]:
            return 0
        return 40

    def movement(x):
        level = 4 * math.sin(x * 0.9) * math.sin(x / 13.0)
        for e in events:
            d = abs(x - e)
            if d < 10:
                level += 62 * (1 - d / 10.0)
        return level

    curves = [(flow, (40, 90, 200)), (stage, (120, 60, 160)), (movement, (200, 90, 40))]
    columns = []
    for x in range(width):
        spans = []
        for (top, bottom), (curve, colour) in zip(panels, curves):
            mid = (top + bottom) / 2.0
            a = mid - curve(x)
            b = mid - curve(x + 1)
            spans.append((min(a, b) - 1.0, max(a, b) + 1.0, colour))
        columns.append(spans)

    def pixel(x, y):
        for e in events:
            x0, x1 = e - 34, e + 34
            top, bottom = panels[0][0] - 6, panels[-1][1] + 6
            on_side = (abs(x - x0) < 2 or abs(x - x1) < 2) and top <= y <= bottom
            on_edge = (abs(y - top) < 2 or abs(y - bottom) < 2) and x0 <= x <= x1
            if on_side or on_edge:
                return (220, 40, 40, 255)
        for i, (top, bottom) in enumerate(panels):
            if top <= y <= bottom and left <= x <= right:
                low, high, colour = columns[x][i]
                if low <= y <= high:
                    return colour + (255,)
                if x == left or x == right or y == top or y == bottom:
                    return (170, 170, 170, 255)
                if (x - left) % 61 == 0 or y == (top + bottom) // 2:
                    return (228, 228, 228, 255)
                return (255, 255, 255, 255)
            if top <= y <= bottom and x < left:
                # A coloured key at the left of each graph.
                if 12 <= x <= 40 and abs(y - (top + bottom) // 2) < 10:
                    return curves[i][1] + (255,)
        return (240, 240, 240, 255)

    return width, height, pixel


if __name__ == "__main__":
    os.makedirs(ICONS, exist_ok=True)
    write_png(os.path.join(ICONS, "mask.png"), 64, 64, mask)
    write_png(os.path.join(ICONS, "pushpin.png"), 16, 16, pushpin)
    write_png(os.path.join(ICONS, "checkmark.png"), 16, 16, checkmark)
    write_png(os.path.join(ICONS, "empty_box.png"), 16, 16, empty_box)
    write_png(os.path.join(ICONS, "cog.png"), 16, 16, cog)
    write_png(os.path.join(ICONS, "refresh.png"), 16, 16, refresh)
    write_png(os.path.join(ICONS, "white_tick.png"), 16, 16, white_tick)
    write_png(os.path.join(ICONS, "arrow-left.png"), 16, 16, smoothed(arrow_left_shape))
    write_png(os.path.join(ICONS, "arrow-right.png"), 16, 16, smoothed(arrow_right_shape))
    # The profile selector's Open button.
    write_png(os.path.join(ICONS, "forward.png"), 16, 16, smoothed(arrow_right_shape))
    write_png(os.path.join(ICONS, "arrow-end.png"), 16, 16, smoothed(arrow_end_shape))
    write_png(os.path.join(ICONS, "question_mark.png"), 16, 16, smoothed(question_mark_shape))
    write_png(os.path.join(ICONS, "session-on.png"), 16, 16, smoothed(session_on_shape))
    write_png(os.path.join(ICONS, "session-off.png"), 16, 16, smoothed(session_off_shape))
    write_png(os.path.join(ICONS, "up-down.png"), 16, 16, smoothed(up_down_shape))
    write_png(os.path.join(ICONS, "warning.png"), 16, 16, smoothed(warning_shape))
    write_png(os.path.join(ICONS, "sadface.png"), 96, 96, smoothed(scaled(face_shape(False), 96)))
    write_png(os.path.join(ICONS, "smileyface.png"), 96, 96, smoothed(scaled(face_shape(True), 96)))
    write_png(os.path.join(ICONS, "logo-sm.png"), 48, 48, smoothed(scaled(logo_shape, 48)))
    write_png(os.path.join(ICONS, "logo-md.png"), 96, 96, smoothed(scaled(logo_shape, 96)))
    write_png(os.path.join(ICONS, "logo-lg.png"), 192, 192, smoothed(scaled(logo_shape, 192)))
    devices = {
        "rms9": device_shape((70, 72, 80, 255), (200, 205, 212, 255), width=1.05, height=0.8, radius=0.14),
        "airsense10": device_shape((60, 64, 72, 255), (215, 220, 226, 255), tub=(200, 225, 240, 255)),
        "aircurve": device_shape((55, 70, 95, 255), (210, 220, 232, 255), tub=(200, 225, 240, 255)),
        "airsense11": device_shape((225, 228, 232, 255), (245, 247, 250, 255), width=0.9, height=0.9,
                                   radius=0.16),
        "lumis150": device_shape((45, 80, 120, 255), (205, 218, 232, 255), width=1.08, height=1.05,
                                 tub=(195, 222, 240, 255)),
        "bmc": device_shape((228, 231, 236, 255), (200, 232, 232, 255), radius=0.12, tub=(205, 230, 240, 255)),
        "resvent": device_shape((50, 52, 58, 255), (190, 200, 210, 255), width=0.95, height=0.85, radius=0.18,
                                tub=(200, 222, 238, 255)),
        "apex-xt-auto": device_shape((90, 100, 115, 255), (210, 215, 222, 255), width=0.8, height=0.75,
                                     radius=0.1),
        "sanrai-reve": device_shape((238, 238, 242, 255), (218, 230, 245, 255), width=0.85, height=1.0,
                                    radius=0.2),
        "sefam-sbox": device_shape((150, 155, 165, 255), (235, 238, 242, 255), height=0.95, radius=0.06),
        "sefam-nea": device_shape((70, 110, 100, 255), (215, 228, 224, 255), width=0.9, height=0.8, radius=0.16,
                                  tub=(200, 228, 236, 255)),
        "intellipap": device_shape((40, 70, 140, 255), (200, 210, 230, 255), width=1.05, height=0.85, radius=0.1),
        "dv64": device_shape((45, 90, 160, 255), (205, 218, 235, 255), width=1.1, tub=(200, 225, 240, 255)),
        "yuwell": device_shape((232, 236, 238, 255), (205, 235, 215, 255), width=0.95, height=0.9, radius=0.14,
                               tub=(205, 232, 225, 255)),
    }
    for name, shape in devices.items():
        write_png(os.path.join(ICONS, name + ".png"), 64, 64, smoothed(scaled(shape, 64)))
    for name, shape in (("plus", plus_shape), ("trash_can", trash_can_shape), ("update", update_shape),
                        ("restore", restore_shape), ("rename", rename_shape)):
        write_png(os.path.join(ICONS, name + ".png"), 16, 16, smoothed(shape))
    docs = os.path.join(HERE, "..", "src", "resources", "docs")
    write_gif(os.path.join(docs, "0.0.gif"), 155, 80, smoothed(zero_events_shape))
    navigation = {"go-home": home_shape, "eye": eye_shape, "edit-find": magnifier_shape, "overview": bar_chart_shape,
                  "oximeter": oximeter_shape, "sdcard": sdcard_shape, "help": help_shape,
                  "cms50f": oximeter_shape, "daily": calendar_shape, "overview-page": bar_chart_shape,
                  "statistics": statistics_shape, "sdcard-lock": sdcard_lock_shape}
    for name, shape in navigation.items():
        write_png(os.path.join(ICONS, name + ".png"), 64, 64, smoothed(scaled(shape, 64)))
    write_png(os.path.join(ICONS, "bookmark.png"), 32, 32, smoothed(scaled(bookmark_shape, 32)))
    write_png(os.path.join(ICONS, "trophy.png"), 32, 32, smoothed(scaled(trophy_shape, 32)))
    write_png(os.path.join(ICONS, "time_alignment_example.png"), *time_alignment_example())
    buttons = {"lock": lock_shape, "document": document_shape, "copy": copy_shape, "play": play_shape,
               "cancel": cancel_shape, "preferences": gear_shape, "search": magnifier_shape}
    for name, shape in buttons.items():
        write_png(os.path.join(ICONS, name + ".png"), 32, 32, smoothed(scaled(shape, 32)))
    # Also the wizard's 64 pixel file-import button.
    write_png(os.path.join(ICONS, "save.png"), 64, 64, smoothed(scaled(save_shape, 64)))
    write_png(os.path.join(ICONS, "trash.png"), 16, 16, smoothed(trash_can_shape))
    write_png(os.path.join(ICONS, "back.png"), 16, 16, smoothed(arrow_left_shape))
    # The statistics page's "no data" logo.
    write_png(os.path.join(ICONS, "logo-lm.png"), 100, 100, smoothed(scaled(logo_shape, 100)))
