#!/usr/bin/env python3
"""Draws the program's icon and writes it as a Windows .ico file.

Three images, in the order the resources expect: 16x16 at 8 bits per pixel,
32x32 at 8 bits per pixel, 32x32 at 24 bits per pixel. The picture: a gold "V"
with a soft shadow on a blue tile with rounded corners. Python's standard library
only, so the generated file can be remade anywhere:

    scripts/make-icon.py ui/vesmark.ico
"""
import struct
import sys

SAMPLES = 4  # per axis, for smooth edges

TILE_TOP = (52, 96, 178)
TILE_BOTTOM = (22, 44, 104)
TILE_EDGE = (150, 185, 235)
GOLD_TOP = (255, 222, 110)
GOLD_BOTTOM = (226, 150, 28)
SHADOW = (8, 18, 48)

# The "V" in a 32-unit square.
V_SHAPE = [(6.5, 6.5), (12.5, 6.5), (16.0, 18.0), (19.5, 6.5), (25.5, 6.5),
           (18.8, 26.0), (13.2, 26.0)]


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def inside_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def render(size):
    """Rows of (r, g, b) or None for transparent pixels, top row first."""
    scale = 32.0 / size
    shadow = [(x + 1.0, y + 1.2) for x, y in V_SHAPE]
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            tile = edge = gold = dark = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * scale
                    y = (py + (sy + 0.5) / SAMPLES) * scale
                    if not inside_rounded(x, y, 0.5, 0.5, 31.5, 31.5, 6.0):
                        continue
                    tile += 1
                    if not inside_rounded(x, y, 1.7, 1.7, 30.3, 30.3, 5.0):
                        edge += 1
                    elif inside_polygon(x, y, V_SHAPE):
                        gold += 1
                    elif inside_polygon(x, y, shadow):
                        dark += 1
            total = SAMPLES * SAMPLES
            if tile * 2 < total:
                row.append(None)
                continue
            t = (py + 0.5) / size
            colour = mix(TILE_TOP, TILE_BOTTOM, t)
            colour = mix(colour, SHADOW, 0.55 * dark / tile)
            colour = mix(colour, mix(GOLD_TOP, GOLD_BOTTOM, t), gold / tile)
            colour = mix(colour, TILE_EDGE, edge / tile)
            row.append(tuple(int(round(c)) for c in colour))
        rows.append(row)
    return rows


def palette_for(images):
    """Every colour of the pictures when they fit in 256 (black included), else a
    6x6x6 colour cube and the most frequent colours."""
    counts = {(0, 0, 0): 0}
    for rows in images:
        for row in rows:
            for pixel in row:
                if pixel is not None:
                    counts[pixel] = counts.get(pixel, 0) + 1
    if len(counts) <= 256:
        palette = sorted(counts)
        return palette + [(0, 0, 0)] * (256 - len(palette))
    cube = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    frequent = [c for c, _ in sorted(counts.items(), key=lambda item: -item[1])
                if c not in cube][:256 - len(cube)]
    palette = cube + frequent
    return palette + [(0, 0, 0)] * (256 - len(palette))


def nearest(palette, colour, cache):
    if colour not in cache:
        cache[colour] = min(range(len(palette)), key=lambda i: sum(
            (palette[i][k] - colour[k]) ** 2 for k in range(3)))
    return cache[colour]


def padded(data):
    return data + b"\0" * (-len(data) % 4)


def and_mask(rows):
    out = b""
    for row in reversed(rows):  # bottom-up
        bits = bytearray((len(row) + 7) // 8)
        for x, pixel in enumerate(row):
            if pixel is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += padded(bytes(bits))
    return out


def icon_image(rows, bits, palette):
    size = len(rows)
    pixels = b""
    cache = {}
    black = nearest(palette, (0, 0, 0), cache) if bits == 8 else None
    for row in reversed(rows):
        line = bytearray()
        for pixel in row:
            if bits == 8:
                line.append(black if pixel is None else nearest(palette, pixel, cache))
            else:
                r, g, b = pixel if pixel is not None else (0, 0, 0)
                line += bytes((b, g, r))
        pixels += padded(bytes(line))
    mask = and_mask(rows)
    colours = b""
    if bits == 8:
        colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         len(pixels) + len(mask), 0, 0, 256 if bits == 8 else 0, 0)
    return header + colours + pixels + mask


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-icon.py OUTPUT.ico")
    small, large = render(16), render(32)
    palette = palette_for([small, large])
    images = [(16, 8, icon_image(small, 8, palette)),
              (32, 8, icon_image(large, 8, palette)),
              (32, 24, icon_image(large, 24, palette))]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, bits, data in images:
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as out:
        out.write(directory + entries + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    main()
