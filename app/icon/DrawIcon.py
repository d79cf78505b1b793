#!/usr/bin/env python3
"""Draws the application icon: a white "Q" on a rounded blue tile.

Writes MAINICON-<size>.png (RGBA) for each size into the folder given, from
the same geometry at every size (no scaling blur). Standard library only.
Usage: DrawIcon.py OUTPUT_FOLDER
"""
import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64)
SAMPLES = 4  # per axis, for anti-aliasing
TOP = (0x2B, 0x7F, 0xD6)
BOTTOM = (0x15, 0x4C, 0x9A)
WHITE = (0xFF, 0xFF, 0xFF)


def inside_tile(x, y):
    """Rounded square filling the unit square with a small margin."""
    margin, radius = 0.03, 0.2
    cx = min(max(x, margin + radius), 1 - margin - radius)
    cy = min(max(y, margin + radius), 1 - margin - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_glyph(x, y):
    """A ring with a tail leaving it to the lower right."""
    distance = math.hypot(x - 0.47, y - 0.47)
    if 0.19 <= distance <= 0.29:
        return True
    # The tail: a thick segment from inside the ring towards the corner.
    ax, ay, bx, by = 0.55, 0.55, 0.79, 0.79
    t = max(0.0, min(1.0, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
    return math.hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay))) <= 0.055


def pixel(size, px, py):
    tile = glyph = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if inside_tile(x, y):
                tile += 1
                glyph += inside_glyph(x, y)
    if tile == 0:
        return (0, 0, 0, 0)
    shade = py / max(size - 1, 1)
    base = [round(t + (b - t) * shade) for t, b in zip(TOP, BOTTOM)]
    mix = glyph / tile
    rgb = [round(c + (w - c) * mix) for c, w in zip(base, WHITE)]
    return (*rgb, round(255 * tile / SAMPLES ** 2))


def png(size):
    rows = b"".join(b"\0" + bytes(v for px in range(size) for v in pixel(size, px, py)) for py in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    for size in SIZES:
        with open(f"{sys.argv[1]}/MAINICON-{size}.png", "wb") as out:
            out.write(png(size))
