#!/usr/bin/env python3
"""Draws the sample medium's logos (.BMP, 8-bit in the shell palette) and tree
icons (.ICO, 16 and 32 pixels) with the installer shell's drawing helpers.

    make_medium_art.py MEDIUM_DIR [--png]

writes every picture into its folder below MEDIUM_DIR (SHELL\\ for the suite's
and the groups' pictures, the product folders for the products' own).
"""

import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "setup", "res"))
import make_artwork as art  # noqa: E402

LOGO_W, LOGO_H = 200, 60

# (file below the medium, title, subtitle, accent colour, glyph)
LOGOS = [
    ("SHELL/SUITE.BMP", "Corvex", "Companion Suite 1.1", (40, 60, 140), "envelope"),
    ("SHELL/MAILTOOL.BMP", "Mail Tools", "Add-ons for Corvex Mail", (16, 98, 108), "tools"),
    ("SHELL/CLIENT.BMP", "Corvex Mail", "The mail client itself", (54, 84, 176), "envelope"),
    ("SHELL/DEMOS.BMP", "Corvex Demos", "See the suite at work", (236, 132, 40), "play"),
    ("CORVEX/CORVEX.BMP", "Corvex Pro", "Mail client, version 4.0", (54, 84, 176), "envelope"),
    ("TORVIK/TORVIK.BMP", "Torvik", "Archives for attachments", (128, 0, 0), "archive"),
    ("ADDRIMP/ADDRIMP.BMP", "Address Importer", "Contacts from other mailers", (0, 128, 0), "card"),
    ("DIRSVC/DIRSVC.BMP", "Directory Services", "Company address lookup", (85, 0, 170), "globe"),
    ("TOUR/TOUR.BMP", "Guided Tour", "Five minutes with Corvex", (236, 132, 40), "play"),
]

# (file below the medium, colour, glyph)
ICONS = [
    ("SHELL/GROUP.ICO", (40, 60, 140), "folder"),
    ("SHELL/DEMO.ICO", (236, 132, 40), "play"),
    ("CORVEX/CORVEX.ICO", (54, 84, 176), "envelope"),
    ("TORVIK/TORVIK.ICO", (128, 0, 0), "archive"),
    ("ADDRIMP/ADDRIMP.ICO", (0, 128, 0), "card"),
    ("DIRSVC/DIRSVC.ICO", (85, 0, 170), "globe"),
    ("TOUR/TOUR.ICO", (236, 132, 40), "play"),
]

WHITE = (255, 255, 255)


def glyph(cv, kind, cx, cy, r, ink):
    """A simple white sign inside a disc of radius r."""
    if kind == "envelope":
        w, h = r * 1.15, r * 0.8
        cv.round_rect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, r * 0.08, ink)
        cv.shape(lambda x, y: art.clamp(r * 0.09 + 0.5 - abs((w / 2 - abs(x - cx)) * 0.62 - (y - (cy - h / 2)))),
                 (90, 90, 90), (cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2))
    elif kind == "archive":
        w, h = r * 0.95, r * 1.15
        cv.round_rect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, r * 0.1, ink)
        for k in range(5):  # the zipper
            y = cy - h / 2 + h * (0.12 + k * 0.15)
            dx = r * 0.09 if k % 2 else -r * 0.09
            cv.round_rect(cx + dx - r * 0.11, y, cx + dx + r * 0.11, y + h * 0.1, 0.5, (60, 60, 60))
    elif kind == "card":
        w, h = r * 1.2, r * 0.85
        cv.round_rect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, r * 0.1, ink)
        cv.circle(cx - w * 0.22, cy - h * 0.06, r * 0.17, (90, 90, 90))
        cv.round_rect(cx - w * 0.38, cy + h * 0.12, cx - w * 0.06, cy + h * 0.34, r * 0.08, (90, 90, 90))
        for k in range(3):
            y = cy - h * 0.22 + k * h * 0.2
            cv.round_rect(cx + w * 0.02, y, cx + w * 0.4, y + max(1.0, h * 0.08), 0.5, (140, 140, 140))
    elif kind == "globe":
        cv.ring(cx, cy, r * 0.6, max(1.2, r * 0.11), ink)
        cv.shape(lambda x, y: art.clamp(max(1.0, r * 0.1) - abs(x - cx) + 0.5) if abs(y - cy) < r * 0.6 else 0.0,
                 ink, (cx - r, cy - r, cx + r, cy + r))
        cv.shape(lambda x, y: art.clamp(max(1.0, r * 0.1) - abs(y - cy) + 0.5) if abs(x - cx) < r * 0.6 else 0.0,
                 ink, (cx - r, cy - r, cx + r, cy + r))
        cv.ring(cx, cy, r * 0.6, max(1.0, r * 0.08), ink, gap=None) if r < 8 else \
            cv.shape(lambda x, y: art.clamp(max(1.0, r * 0.09) + 0.5 - abs(math.hypot((x - cx) * 2.2, y - cy) - r * 0.6)),
                     ink, (cx - r, cy - r, cx + r, cy + r))
    elif kind == "play":
        def tri(x, y):
            u, v = (x - cx) / r, (y - cy) / r
            return art.clamp((min(u + 0.3, 0.5 - u * 0.5 - abs(v) * 0.87) * r) + 0.5)
        cv.shape(tri, ink, (cx - r, cy - r, cx + r, cy + r))
    elif kind == "tools":
        cv.shape(lambda x, y: art.clamp(r * 0.12 + 0.5 - abs((x - cx) + (y - cy)) / 1.41)
                 if math.hypot(x - cx, y - cy) < r * 0.62 else 0.0, ink, (cx - r, cy - r, cx + r, cy + r))
        cv.circle(cx - r * 0.42, cy + r * 0.42, r * 0.2, ink)
        cv.ring(cx + r * 0.38, cy - r * 0.38, r * 0.2, r * 0.12, ink, gap=(-2.4, -0.8))
    elif kind == "folder":
        w, h = r * 1.3, r * 0.9
        cv.round_rect(cx - w / 2, cy - h / 2 - r * 0.14, cx - w * 0.05, cy - h / 2 + r * 0.1, r * 0.06, ink)
        cv.round_rect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, r * 0.08, ink)


def logo(title, subtitle, accent, kind):
    cv = art.Canvas(LOGO_W, LOGO_H, WHITE)
    # a soft band in the accent colour behind the emblem, fading to white
    cv.fill(lambda x, y: art.mix(art.mix(accent, WHITE, 0.86), WHITE, art.smoothstep(0, 150, x)))
    cv.circle(30, 30, 23, (0, 0, 0), 0.12, soft=3)
    cv.circle(29, 29, 22, lambda x, y: art.mix(art.mix(accent, WHITE, 0.25), accent, art.clamp((y - 7) / 44)))
    glyph(cv, kind, 29, 29, 16, WHITE)
    size = next((s for s in (17, 16, 15, 14, 13) if art.text_mask(title, s, "sans-bold")[0] <= 132), 12)
    cv.text(60, 12, title, size, accent, "sans-bold")
    cv.text(61, 38, subtitle, 9, (90, 90, 90), "sans")
    cv.fill(lambda x, y: art.mix(accent, WHITE, 0.5), (60, 57, 196, 58))
    return cv


def icon(size, colour, kind):
    cv = art.Canvas(size, size, colour)
    alpha = [0.0] * (size * size)
    c = size / 2
    for y in range(size):
        for x in range(size):
            a = art.clamp(c - 0.5 - math.hypot(x + 0.5 - c, y + 0.5 - c) + 0.5)
            alpha[y * size + x] = a
            cv.px[y * size + x] = list(art.mix(art.mix(colour, WHITE, 0.3), colour, (y + 0.5) / size))
    glyph(cv, kind, c, c, size * 0.42, WHITE)
    return cv, alpha


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    medium = sys.argv[1]
    png = "--png" in sys.argv[2:]
    quant = art.Quantizer(art.PALETTE)
    for name, title, subtitle, accent, kind in LOGOS:
        path = os.path.join(medium, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        cv = logo(title, subtitle, accent, kind)
        art.write_bmp(path, cv.w, cv.h, cv.indices(quant), art.PALETTE, 8)
        if png:
            subprocess.run(["convert", path, path + ".png"], check=True)
    for name, colour, kind in ICONS:
        path = os.path.join(medium, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        art.write_ico(path, [icon(16, colour, kind), icon(32, colour, kind)])
        if png:
            subprocess.run(["convert", path + "[1]", "-scale", "400%", path + ".png"], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
