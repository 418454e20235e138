#!/usr/bin/env python3
"""Draws the plug-in's icons and writes them as .ico files.

    make_icons.py <output folder>

plugin.ico           icon 131: 32x32 in 16 colours and in 256 colours
zip_attacher.ico     icon 139: 16x16, 256 colours
torvik_attacher.ico  icon 140: 16x16, 256 colours
arc_attacher.ico     icon 141: 16x16, 256 colours

Pictures are drawn in RGBA at the target size, then mapped to the nearest
palette colour: the 16 VGA colours, or those followed by a 6x6x6 colour cube
and 24 greys. Pixels with alpha below 128 become transparent through the mask.
"""
import os
import struct
import sys

VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
PALETTE256 = VGA16 + [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)] + \
    [(8 + i * 10, 8 + i * 10, 8 + i * 10) for i in range(24)]
assert len(PALETTE256) == 256

CLEAR = (0, 0, 0, 0)


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[CLEAR] * size for _ in range(size)]

    def put(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = colour + (255,) if len(colour) == 3 else colour

    def rect(self, x0, y0, x1, y1, colour):
        """Fills x0..x1, y0..y1 inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        for x in range(x0, x1 + 1):
            self.put(x, y0, colour)
            self.put(x, y1, colour)
        for y in range(y0, y1 + 1):
            self.put(x0, y, colour)
            self.put(x1, y, colour)

    def rounded(self, x0, y0, x1, y1, fill, edge):
        self.rect(x0 + 1, y0, x1 - 1, y1, fill)
        self.rect(x0, y0 + 1, x1, y1 - 1, fill)
        for x in range(x0 + 1, x1):
            self.put(x, y0, edge)
            self.put(x, y1, edge)
        for y in range(y0 + 1, y1):
            self.put(x0, y, edge)
            self.put(x1, y, edge)

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.put(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    def gradient(self, x0, y0, x1, y1, top, bottom):
        for y in range(y0, y1 + 1):
            t = (y - y0) / max(1, y1 - y0)
            c = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
            for x in range(x0, x1 + 1):
                self.put(x, y, c)


# ---- pictures ------------------------------------------------------------

def plugin_icon(size=32):
    """A letter in an envelope, held shut by a strap: mail that gets packed."""
    c = Canvas(size)
    c.rect(3, 9, 29, 27, (96, 96, 96))                       # shadow
    c.gradient(2, 7, 27, 25, (255, 255, 255), (208, 216, 232))  # envelope
    c.frame(2, 7, 27, 25, (0, 0, 128))
    c.line(2, 7, 14, 17, (0, 0, 128))                          # flap
    c.line(27, 7, 15, 17, (0, 0, 128))
    c.line(2, 25, 11, 17, (128, 128, 160))
    c.line(27, 25, 18, 17, (128, 128, 160))
    c.rect(12, 4, 17, 29, (204, 102, 0))                       # strap
    c.rect(13, 4, 13, 29, (255, 153, 51))
    c.frame(12, 4, 17, 29, (102, 51, 0))
    c.rect(10, 14, 19, 20, (255, 204, 0))                      # buckle
    c.frame(10, 14, 19, 20, (102, 51, 0))
    c.rect(12, 16, 17, 18, (204, 102, 0))
    return c


def torvik_icon(size=16):
    """A blue tile with a white T."""
    c = Canvas(size)
    c.rounded(0, 0, 15, 15, (0, 51, 153), (0, 0, 64))
    c.gradient(1, 1, 14, 7, (51, 102, 204), (0, 51, 153))
    c.rect(3, 3, 12, 5, (255, 255, 255))
    c.rect(6, 5, 9, 13, (255, 255, 255))
    c.rect(10, 6, 10, 13, (0, 0, 64))
    return c


def zip_icon(size=16):
    """A yellow parcel closed by a zip."""
    c = Canvas(size)
    c.rounded(0, 1, 15, 15, (255, 204, 51), (128, 96, 0))
    c.gradient(1, 2, 14, 6, (255, 238, 153), (255, 204, 51))
    for y in range(2, 15):                                     # zip teeth
        c.put(7, y, (64, 64, 64))
        c.put(8 if y % 2 else 6, y, (160, 160, 160))
    c.rect(6, 9, 9, 12, (192, 192, 192))                       # slider
    c.frame(6, 9, 9, 12, (64, 64, 64))
    return c


def arc_icon(size=16):
    """A red tile with a white A."""
    c = Canvas(size)
    c.rounded(0, 0, 15, 15, (153, 0, 0), (64, 0, 0))
    c.gradient(1, 1, 14, 7, (204, 51, 51), (153, 0, 0))
    c.line(3, 13, 7, 2, (255, 255, 255))
    c.line(4, 13, 8, 2, (255, 255, 255))
    c.line(8, 2, 12, 13, (255, 255, 255))
    c.line(7, 2, 11, 13, (255, 255, 255))
    c.rect(5, 9, 10, 10, (255, 255, 255))
    return c


# ---- .ico writing -------------------------------------------------------

def nearest(palette, rgb):
    return min(range(len(palette)),
               key=lambda i: sum((a - b) * (a - b) for a, b in zip(palette[i], rgb)))


def dib(canvas, bits):
    palette = VGA16 if bits == 4 else PALETTE256
    n = canvas.size
    cache = {}
    rows_xor, rows_and = [], []
    for y in reversed(range(n)):                               # bottom-up
        idx, mask = [], []
        for x in range(n):
            r, g, b, a = canvas.px[y][x]
            if a < 128:
                idx.append(0)
                mask.append(1)
            else:
                key = (r, g, b)
                if key not in cache:
                    cache[key] = nearest(palette, key)
                idx.append(cache[key])
                mask.append(0)
        if bits == 8:
            row = bytes(idx)
        else:
            row = bytes((idx[i] << 4) | idx[i + 1] for i in range(0, n, 2))
        rows_xor.append(row + b"\0" * (-len(row) % 4))
        m = bytearray((n + 7) // 8)
        for x, bit in enumerate(mask):
            if bit:
                m[x // 8] |= 0x80 >> (x % 8)
        rows_and.append(bytes(m) + b"\0" * (-len(m) % 4))
    xor = b"".join(rows_xor)
    andm = b"".join(rows_and)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, bits, 0, len(xor) + len(andm), 0, 0,
                         len(palette), 0)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + pal + xor + andm


def write_ico(path, images):
    """images: list of (canvas, bits)."""
    blobs = [dib(c, bits) for c, bits in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (c, bits), blob in zip(images, blobs):
        colours = 16 if bits == 4 else 0
        out += struct.pack("<BBBBHHII", c.size, c.size, colours, 0, 1, bits, len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(blobs))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    big = plugin_icon()
    write_ico(os.path.join(folder, "plugin.ico"), [(big, 4), (big, 8)])
    write_ico(os.path.join(folder, "zip_attacher.ico"), [(zip_icon(), 8)])
    write_ico(os.path.join(folder, "torvik_attacher.ico"), [(torvik_icon(), 8)])
    write_ico(os.path.join(folder, "arc_attacher.ico"), [(arc_icon(), 8)])


if __name__ == "__main__":
    main()
