#!/usr/bin/env python3
"""Draws assets/images/logo.png: a white "V" with a location dot on an
orange rounded square. Plain Python (zlib only), so it runs anywhere."""
import math
import struct
import sys
import zlib

SIZE = 256
SS = 4  # samples per axis and pixel
ORANGE = (0xFC, 0x5E, 0x2E)
WHITE = (0xFF, 0xFF, 0xFF)


def in_rounded_square(x, y, r=56.0, m=4.0):
    lo, hi = m, SIZE - m
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def in_mark(x, y):
    w = 17.0
    # The "V": two strokes meeting at the bottom.
    if seg_dist(x, y, 70, 78, 122, 190) <= w or seg_dist(x, y, 122, 190, 166, 112) <= w:
        return True
    # The location dot above the right arm.
    return math.hypot(x - 190, y - 64) <= 19


def main(path):
    rows = []
    for j in range(SIZE):
        row = bytearray([0])
        for i in range(SIZE):
            bg = fg = 0
            for sj in range(SS):
                for si in range(SS):
                    x = i + (si + 0.5) / SS
                    y = j + (sj + 0.5) / SS
                    if in_rounded_square(x, y):
                        if in_mark(x, y):
                            fg += 1
                        else:
                            bg += 1
            n = SS * SS
            a = (bg + fg) / n
            if a == 0:
                row += bytes([0, 0, 0, 0])
                continue
            mix = [(ORANGE[k] * bg + WHITE[k] * fg) / (bg + fg) for k in range(3)]
            row += bytes([round(mix[0]), round(mix[1]), round(mix[2]), round(a * 255)])
        rows.append(bytes(row))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "assets/images/logo.png")
