#!/usr/bin/env python3
"""Draws the application icon (the same figure as web/icon.svg: a dumbbell
on a blue rounded square) as raw 32x32 RGBA pixels and as PNG files.

Run from this folder; the outputs are committed."""
import struct
import zlib

BLUE = (0x39, 0x7F, 0xED, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def inside_rounded(x, y, left, top, size, radius):
    right, bottom = left + size, top + size
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def pixel(x, y):
    # Coordinates of the 32-unit design, sampled at the pixel's centre.
    if not inside_rounded(x, y, 1, 1, 30, 7):
        return CLEAR
    bars = [(6, 13, 4, 6), (22, 13, 4, 6), (9, 10, 3, 12), (20, 10, 3, 12), (12, 15, 8, 2)]
    for left, top, width, height in bars:
        if left <= x < left + width and top <= y < top + height:
            return WHITE
    return BLUE


def draw(size):
    scale = 32 / size
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            row.extend(pixel((i + 0.5) * scale, (j + 0.5) * scale))
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


with open("32x32.rgba", "wb") as out:
    out.write(b"".join(draw(32)))
for size in (32, 128):
    with open(f"{size}x{size}.png", "wb") as out:
        out.write(png(draw(size), size))
