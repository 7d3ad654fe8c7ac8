#!/usr/bin/env python3
"""Draws the application icon at the sizes a desktop asks for: PNGs for the
hicolor theme (packaging/icons/hicolor/<n>x<n>/apps/vxgo.png) and a Windows
.ico holding the same pictures (packaging/icons/vxgo.ico). The drawing is
scripts/make-logo.py's, sampled at each size rather than scaled down, so the
small sizes stay sharp. Plain Python (zlib only)."""
import importlib.util
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = [16, 24, 32, 48, 64, 128, 256, 512]
ICO_SIZES = [16, 24, 32, 48, 64, 128, 256]
SS = 4  # samples per axis and pixel


def load_logo():
    path = os.path.join(HERE, "..", "scripts", "make-logo.py")
    spec = importlib.util.spec_from_file_location("make_logo", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def png(logo, size):
    scale = logo.SIZE / size
    rows = []
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            bg = fg = 0
            for sj in range(SS):
                for si in range(SS):
                    x = (i + (si + 0.5) / SS) * scale
                    y = (j + (sj + 0.5) / SS) * scale
                    if logo.in_rounded_square(x, y):
                        if logo.in_mark(x, y):
                            fg += 1
                        else:
                            bg += 1
            if bg + fg == 0:
                row += bytes(4)
                continue
            mix = [(logo.ORANGE[k] * bg + logo.WHITE[k] * fg) / (bg + fg) for k in range(3)]
            row += bytes([round(mix[0]), round(mix[1]), round(mix[2]), round((bg + fg) / (SS * SS) * 255)])
        rows.append(bytes(row))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def ico(images):
    """An .ico whose entries are PNG pictures (read by Windows Vista and later)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    data = b""
    for size, picture in images:
        side = 0 if size >= 256 else size  # 0 means 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(picture), offset + len(data))
        data += picture
    return header + entries + data


def main(out):
    logo = load_logo()
    pictures = {}
    for size in SIZES:
        pictures[size] = png(logo, size)
        folder = os.path.join(out, "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "vxgo.png"), "wb") as f:
            f.write(pictures[size])
    with open(os.path.join(out, "vxgo.ico"), "wb") as f:
        f.write(ico([(s, pictures[s]) for s in ICO_SIZES]))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "icons"))
