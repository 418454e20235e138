#!/usr/bin/env python3
"""Draws the installer shell's artwork and writes it as Windows bitmaps and icons.

Everything is drawn here from simple shapes (gradients, soft circles, rounded
rectangles, waves); text is rasterised by ImageMagick's `convert` from a system
font into grey masks and blended in. The 8-bit pictures are reduced to the shell
palette (also written out as a C++ table, so program and pictures share one
source) with Floyd-Steinberg error diffusion.

    make_artwork.py OUTDIR          all pictures, the icon and shell_palette_table.inc
    make_artwork.py OUTDIR --png    the same, plus PNG copies for looking at them
"""

import math
import os
import shutil
import struct
import subprocess
import sys

# --------------------------------------------------------------------------- palette

CUBE_R = (0, 42, 85, 127, 170, 212, 255)
CUBE_G = (0, 31, 63, 95, 127, 159, 191, 223, 255)
CUBE_B = (0, 85, 170, 255)
GREYS = (18, 36, 54, 72, 90, 108, 146, 164, 182, 200, 216, 226, 232, 244)
# Tones the two suites' title bands and accents are made of (entries 230..245).
CORVEX_TONES = ((22, 28, 74), (30, 42, 104), (40, 60, 140), (54, 84, 176), (76, 116, 206),
                (132, 172, 236), (196, 212, 244), (236, 241, 252))
HARBOR_TONES = ((6, 46, 56), (10, 70, 82), (16, 98, 108), (30, 128, 134), (60, 162, 158),
                (236, 132, 40), (250, 192, 112), (222, 240, 236))
BODY_TOP, BODY_LOW = 244, 232       # body background grey, top and from y = BODY_FLAT_Y down
BODY_FLAT_Y = 330


def shell_palette():
    """The 256 entries (r, g, b) of the shell palette."""
    pal = [(0, 0, 0)] * 256
    low = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (128, 128, 128)]
    high = [(128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255),
            (255, 255, 255)]
    pal[0:8] = low
    pal[248:256] = high
    # 10..215: the colour cube red-major, green, blue, from its 46th colour on
    for entry in range(10, 216):
        cube = entry + 36
        pal[entry] = (CUBE_R[cube // 36], CUBE_G[(cube // 4) % 9], CUBE_B[cube % 4])
    extras = [(g, g, g) for g in GREYS] + list(CORVEX_TONES) + list(HARBOR_TONES)
    assert len(extras) == 30
    pal[216:246] = extras
    return pal


PALETTE = shell_palette()
assert PALETTE[10] == (42, 63, 170) and PALETTE[36] == (85, 0, 0)
VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
         (0, 255, 255), (255, 255, 255)]


class Quantizer:
    """Nearest palette entry for a colour, remembered per 5-bit cell."""

    def __init__(self, palette):
        self.palette = palette
        self.cache = {}
        self.exact = {}
        for i, c in enumerate(palette):
            self.exact.setdefault(c, i)

    def nearest(self, r, g, b):
        key = (int(r) >> 2, int(g) >> 2, int(b) >> 2)
        hit = self.cache.get(key)
        if hit is None:
            cr, cg, cb = key[0] * 4 + 2, key[1] * 4 + 2, key[2] * 4 + 2
            best, best_d = 0, 1 << 30
            for i, (pr, pg, pb) in enumerate(self.palette):
                d = (pr - cr) ** 2 * 3 + (pg - cg) ** 2 * 4 + (pb - cb) ** 2 * 2
                if d < best_d:
                    best, best_d = i, d
            hit = self.cache[key] = best
        return hit

    def exact_or_nearest(self, r, g, b):
        """Picks an exact palette colour when there is one (flat areas stay clean)."""
        exact = self.exact.get((int(r + 0.5), int(g + 0.5), int(b + 0.5)))
        return exact if exact is not None else self.nearest(r, g, b)


# --------------------------------------------------------------------------- canvas


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def smoothstep(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def mix(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def ramp(stops, t):
    """Colour at t (0..1) along evenly spaced stops."""
    t = clamp(t) * (len(stops) - 1)
    i = min(int(t), len(stops) - 2)
    return mix(stops[i], stops[i + 1], t - i)


class Canvas:
    def __init__(self, w, h, colour=(255, 255, 255)):
        self.w, self.h = w, h
        self.clip_bottom = h  # shapes are drawn above this row only
        self.px = [list(colour) for _ in range(w * h)]

    def fill(self, fn, box=None):
        """fn(x, y) -> (r, g, b) for every pixel of the box (default: all)."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        for y in range(max(0, y0), min(self.h, y1)):
            row = y * self.w
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[row + x] = list(fn(x, y))

    def blend(self, x, y, colour, alpha):
        if alpha <= 0.0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        p = self.px[y * self.w + x]
        a = alpha if alpha < 1.0 else 1.0
        p[0] += (colour[0] - p[0]) * a
        p[1] += (colour[1] - p[1]) * a
        p[2] += (colour[2] - p[2]) * a

    def shape(self, coverage, colour, box, opacity=1.0):
        """Blends colour where coverage(x, y) (0..1, sampled at pixel centres) is positive."""
        x0, y0, x1, y1 = box
        for y in range(max(0, int(y0)), min(self.clip_bottom, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)))):
                a = coverage(x + 0.5, y + 0.5)
                if a > 0.0:
                    c = colour(x, y) if callable(colour) else colour
                    self.blend(x, y, c, a * opacity)

    def circle(self, cx, cy, r, colour, opacity=1.0, soft=1.0):
        self.shape(lambda x, y: clamp((r - math.hypot(x - cx, y - cy)) / soft + 0.5), colour,
                   (cx - r - soft, cy - r - soft, cx + r + soft + 1, cy + r + soft + 1), opacity)

    def glow(self, cx, cy, r, colour, opacity):
        """A soft light that fades out towards radius r."""
        self.shape(lambda x, y: max(0.0, 1.0 - (math.hypot(x - cx, y - cy) / r) ** 2) ** 2, colour,
                   (cx - r, cy - r, cx + r + 1, cy + r + 1), opacity)

    def ring(self, cx, cy, r, width, colour, opacity=1.0, gap=None):
        """An annulus; gap = (start, end) angles in radians left open."""

        def cov(x, y):
            d = abs(math.hypot(x - cx, y - cy) - r) - width / 2
            a = clamp(0.5 - d)
            if gap and a > 0:
                ang = math.atan2(y - cy, x - cx)
                if gap[0] <= ang <= gap[1]:
                    return 0.0
            return a

        self.shape(cov, colour, (cx - r - width, cy - r - width, cx + r + width + 1, cy + r + width + 1), opacity)

    def round_rect(self, x0, y0, x1, y1, rad, colour, opacity=1.0, blur=0.0):
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        hx, hy = (x1 - x0) / 2, (y1 - y0) / 2

        def cov(x, y):
            qx, qy = abs(x - cx) - hx + rad, abs(y - cy) - hy + rad
            d = math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - rad
            if blur > 0:
                return 1.0 - smoothstep(-blur, blur, d)
            return clamp(0.5 - d)

        m = blur + 2
        self.shape(cov, colour, (x0 - m, y0 - m, x1 + m, y1 + m), opacity)

    def wave(self, y_base, amp, period, phase, colour, opacity, x0=0, x1=None, y_end=None):
        """Fills below a sine line, y_base + amp * sin(...), down to y_end."""
        x1 = self.w if x1 is None else x1
        y_end = self.h if y_end is None else y_end

        def cov(x, y):
            line = y_base + amp * math.sin(2 * math.pi * x / period + phase)
            return clamp(y - line + 0.5) if y < y_end else 0.0

        self.shape(cov, colour, (x0, y_base - abs(amp) - 1, x1, y_end), opacity)

    def text(self, x, y, s, size, colour, font="sans-bold", anchor="lt", opacity=1.0, shadow=None, kerning=0):
        """Draws text; anchor l/c/r and t/m/b place the mask's box at x, y. Returns (w, h)."""
        w, h, mask = text_mask(s, size, font, kerning)
        if anchor[0] == "c":
            x -= w / 2
        elif anchor[0] == "r":
            x -= w
        if anchor[1] == "m":
            y -= h / 2
        elif anchor[1] == "b":
            y -= h
        x, y = int(round(x)), int(round(y))
        if shadow:
            (sx, sy), scol, sop = shadow
            for j in range(h):
                for i in range(w):
                    a = mask[j * w + i]
                    if a:
                        self.blend(x + i + sx, y + j + sy, scol, a / 255 * sop)
        for j in range(h):
            for i in range(w):
                a = mask[j * w + i]
                if a:
                    self.blend(x + i, y + j, colour, a / 255 * opacity)
        return w, h

    def indices(self, quant, dither=True):
        """Palette indices, with Floyd-Steinberg error diffusion (serpentine) when dither."""
        w, h = self.w, self.h
        work = [p[:] for p in self.px]
        out = [0] * (w * h)
        pal = quant.palette
        for y in range(h):
            xs = range(w) if y % 2 == 0 else range(w - 1, -1, -1)
            step = 1 if y % 2 == 0 else -1
            for x in xs:
                p = work[y * w + x]
                r, g, b = clamp(p[0], 0, 255), clamp(p[1], 0, 255), clamp(p[2], 0, 255)
                i = quant.exact_or_nearest(r, g, b)
                out[y * w + x] = i
                if not dither:
                    continue
                er, eg, eb = r - pal[i][0], g - pal[i][1], b - pal[i][2]
                if er == 0 and eg == 0 and eb == 0:
                    continue
                for dx, dy, f in ((step, 0, 7 / 16), (-step, 1, 3 / 16), (0, 1, 5 / 16), (step, 1, 1 / 16)):
                    nx, ny = x + dx, y + dy
                    if 0 <= nx < w and ny < h:
                        q = work[ny * w + nx]
                        q[0] += er * f
                        q[1] += eg * f
                        q[2] += eb * f
        return out


# --------------------------------------------------------------------------- text

FONTS = {
    "sans": "DejaVu Sans:style=Book",
    "sans-bold": "DejaVu Sans:style=Bold",
    "cond-bold": "DejaVu Sans Condensed:style=Bold",
    "serif-bold": "DejaVu Serif:style=Bold",
    "serif-bi": "DejaVu Serif:style=Bold Italic",
    "light": "DejaVu Sans:style=ExtraLight",
}
_font_files = {}
_masks = {}


def font_file(name):
    if name not in _font_files:
        path = ""
        if shutil.which("fc-match"):
            path = subprocess.run(["fc-match", "-f", "%{file}", FONTS[name]], capture_output=True,
                                  text=True).stdout.strip()
        _font_files[name] = path
    return _font_files[name]


def text_mask(s, size, font, kerning=0):
    """(width, height, grey bytes) of the text rendered white on black."""
    key = (s, size, font, kerning)
    if key not in _masks:
        cmd = ["convert", "-background", "black", "-fill", "white"]
        if font_file(font):
            cmd += ["-font", font_file(font)]
        cmd += ["-pointsize", str(size), "-kerning", str(kerning), "label:" + s, "-trim", "+repage",
                "-depth", "8", "pgm:-"]
        data = subprocess.run(cmd, capture_output=True, check=True).stdout
        fields, pos = [], 0
        while len(fields) < 4:  # magic, width, height, maxval
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        pos += 1
        w, h = int(fields[1]), int(fields[2])
        _masks[key] = (w, h, data[pos:pos + w * h])
    return _masks[key]


# --------------------------------------------------------------------------- files


def write_bmp(path, w, h, indices, palette, bits):
    """Bottom-up BITMAPINFOHEADER bitmap with a full colour table (8 or 4 bits)."""
    row = ((w * bits + 31) // 32) * 4
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray(row)
        for x in range(w):
            v = indices[y * w + x]
            if bits == 8:
                line[x] = v
            else:
                line[x // 2] |= v << 4 if x % 2 == 0 else v
        data += line
    colours = len(palette)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(data), 2835, 2835, colours, 0)
    offset = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(head + info + table + data)


def write_ico(path, canvases):
    """An .ICO with 32-bit images (alpha in the fourth channel) and their AND masks."""
    images = []
    for cv, alpha in canvases:
        w, h = cv.w, cv.h
        xor = bytearray()
        for y in range(h - 1, -1, -1):
            for x in range(w):
                p = cv.px[y * w + x]
                a = alpha[y * w + x]
                xor += bytes((int(clamp(p[2], 0, 255)), int(clamp(p[1], 0, 255)), int(clamp(p[0], 0, 255)),
                              int(a * 255 + 0.5)))
        mrow = ((w + 31) // 32) * 4
        andm = bytearray()
        for y in range(h - 1, -1, -1):
            line = bytearray(mrow)
            for x in range(w):
                if alpha[y * w + x] < 0.5:
                    line[x // 8] |= 0x80 >> (x % 8)
            andm += line
        info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(andm), 0, 0, 0, 0)
        images.append((w, h, info + xor + andm))
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for w, h, blob in images:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for _, _, blob in images:
        out += blob
    with open(path, "wb") as f:
        f.write(out)


# --------------------------------------------------------------------------- themes

SUITES = {
    "corvex": dict(tones=CORVEX_TONES, title="Corvex Companion Suite", font="sans-bold", splash_title="Corvex",
                   splash_sub="Companion Suite", tagline="Add-ons and tools for Corvex Mail"),
    "harbor": dict(tones=HARBOR_TONES, title="LinkHarbor Suite", font="serif-bold", splash_title="LinkHarbor",
                   splash_sub="Suite for Corvex Mail", tagline="Archives and attachments, made simple"),
}


def emblem(cv, suite, cx, cy, r):
    t = SUITES[suite]["tones"]
    if suite == "corvex":
        # a "C" ring around a small envelope
        cv.circle(cx, cy, r, (255, 255, 255), 0.12)
        cv.ring(cx, cy, r * 0.72, r * 0.22, (255, 255, 255), 1.0, gap=(-0.62, 0.62))
        cv.circle(cx + r * 0.60, cy - r * 0.40, r * 0.13, t[5])
        ew, eh = r * 0.62, r * 0.42
        cv.round_rect(cx - ew / 2, cy - eh / 2, cx + ew / 2, cy + eh / 2, 1.5, t[6])
        flap = lambda x, y: clamp(1.2 - abs(abs(x - cx) * (eh / ew) * 1.05 - (y - (cy - eh / 2))) )
        cv.shape(flap, t[2], (cx - ew / 2, cy - eh / 2, cx + ew / 2, cy + eh / 2))
    else:
        # a lifebuoy-orange disc with waves
        cv.circle(cx, cy, r, t[5])
        cv.circle(cx, cy, r * 0.80, (255, 255, 255), 0.18)
        for k, dy in enumerate((-0.25, 0.10, 0.45)):
            yb = cy + dy * r

            def cov(x, y, yb=yb):
                if math.hypot(x - cx, y - cy) > r * 0.78:
                    return 0.0
                line = yb + r * 0.09 * math.sin((x - cx) / r * 7.0)
                return clamp(r * 0.07 - abs(y - line) + 0.5)

            cv.shape(cov, (255, 255, 255), (cx - r, cy - r, cx + r + 1, cy + r + 1))


def background(suite):
    s = SUITES[suite]
    t = s["tones"]
    w, h = 600, 440
    cv = Canvas(w, h)

    def body(x, y):
        g = BODY_TOP + (BODY_LOW - BODY_TOP) * smoothstep(62, BODY_FLAT_Y, y)
        return (g, g, g)

    cv.fill(body)
    # title band with soft shapes
    cv.fill(lambda x, y: ramp(t[0:5], (x / w) * 0.85 + (y / 60) * 0.15), (0, 0, w, 60))
    cv.clip_bottom = 60
    if suite == "corvex":
        for cx, cy, r, op in ((520, -10, 90, 0.22), (600, 50, 70, 0.18), (430, 70, 60, 0.10)):
            cv.circle(cx, cy, r, t[4], op, soft=2)
        cv.glow(470, 10, 140, t[5], 0.18)
    else:
        cv.wave(40, 5, 170, 0.0, t[3], 0.55, y_end=60)
        cv.wave(48, 4, 120, 1.7, t[4], 0.45, y_end=60)
        cv.glow(500, 0, 150, t[4], 0.25)
    cv.clip_bottom = h
    cv.fill(lambda x, y: (t[5] if suite == "harbor" else t[4]) if y == 60 else t[6] if suite == "corvex"
            else t[6], (0, 60, w, 62))
    emblem(cv, suite, 32, 30, 20)
    if suite == "corvex":
        cv.text(62, 13, s["title"], 21, (255, 255, 255), s["font"], shadow=((1, 1), t[0], 0.6))
    else:
        cv.text(62, 10, s["title"], 23, (255, 255, 255), s["font"], shadow=((1, 1), t[0], 0.6))
    cv.text(63, 40, "Setup  \u00b7  choose a product and press Install", 11, t[6], "sans")
    cv.text(588, 24, "1.1", 11, t[6] if suite == "corvex" else t[6], "sans-bold", anchor="rm", opacity=0.9)

    # cards behind the controls: shadow, then a white face
    for x0, y0, x1, y1 in ((18, 65, 262, 410), (270, 65, 470, 125), (476, 65, 585, 125), (270, 135, 585, 345)):
        cv.round_rect(x0 - 1, y0 + 1, x1 + 1, y1 + 3, 5, (0, 0, 0), 0.16, blur=3)
        cv.round_rect(x0 - 2, y0 - 2, x1 + 2, y1 + 2, 4, (255, 255, 255))
    # the disk-space card's labels (the box itself is a control at 490,100 - 540,120)
    cv.text(530, 71, "Disk space", 11, t[2], "sans-bold", anchor="ct")
    cv.text(530, 87, "required", 10, (108, 108, 108), "sans", anchor="ct")
    cv.text(545, 110, "KB", 10, (90, 90, 90), "sans-bold", anchor="lm")
    # accent stripe above the buttons, footer
    cv.fill(lambda x, y: t[4] if suite == "corvex" else t[3], (270, 349, 585, 350))
    cv.text(585, 409, "\u00a9 Vantorel Software", 9, (146, 146, 146), "sans", anchor="rm")
    return cv


def splash(suite):
    s = SUITES[suite]
    t = s["tones"]
    w, h = 600, 227
    cv = Canvas(w, h)
    cv.fill(lambda x, y: ramp(t[0:5], clamp(x / w * 0.8 + y / h * 0.35)))
    if suite == "corvex":
        for cx, cy, r, op in ((520, 30, 150, 0.16), (610, 190, 110, 0.14), (380, 260, 120, 0.10),
                              (470, 120, 40, 0.12)):
            cv.circle(cx, cy, r, t[4], op, soft=2)
        cv.glow(140, 110, 170, t[5], 0.20)
    else:
        cv.glow(160, 100, 180, t[4], 0.25)
        for yb, amp, per, ph, col, op in ((160, 8, 210, 0.0, t[3], 0.5), (176, 7, 150, 1.9, t[4], 0.45),
                                          (194, 6, 110, 3.1, t[4], 0.35)):
            cv.wave(yb, amp, per, ph, col, op)
    emblem(cv, suite, 96, 100, 54)
    if suite == "corvex":
        cv.text(178, 46, s["splash_title"], 54, (255, 255, 255), s["font"], shadow=((2, 2), t[0], 0.5))
        cv.text(182, 112, s["splash_sub"], 26, t[5], "sans", shadow=((1, 1), t[0], 0.4))
    else:
        cv.text(176, 44, s["splash_title"], 50, (255, 255, 255), s["font"], shadow=((2, 2), t[0], 0.5))
        cv.text(180, 110, s["splash_sub"], 24, t[6], "serif-bi", shadow=((1, 1), t[0], 0.4))
    cv.text(182, 150, s["tagline"], 12, (255, 255, 255), "sans", opacity=0.85)
    cv.fill(lambda x, y: t[6] if suite == "corvex" else t[5], (0, h - 4, w, h))
    cv.text(20, h - 12, "Loading setup\u2026", 10, (255, 255, 255), "sans", anchor="lb", opacity=0.8)
    cv.text(w - 16, h - 12, "\u00a9 Vantorel Software  \u00b7  Version 1.1", 10, (255, 255, 255), "sans",
            anchor="rb", opacity=0.8)
    return cv


BUTTON_W, BUTTON_H = 94, 46
GOLD = (255, 191, 0)


def button(label, state):
    cv = Canvas(BUTTON_W, BUTTON_H, (BODY_LOW,) * 3)
    x0, y0, x1, y1 = 4, 5, BUTTON_W - 4, BUTTON_H - 6
    pushed = state == "down"
    if state == "disabled":
        top, bottom, border, ink = (226, 226, 226), (200, 200, 200), (164, 164, 164), (146, 146, 146)
    elif pushed:
        top, bottom, border, ink = (36, 36, 36), (72, 72, 72), (18, 18, 18), (226, 226, 226)
    else:
        top, bottom, border, ink = (108, 108, 108), (36, 36, 36), (18, 18, 18), (255, 255, 255)
    if state == "focus":
        cv.round_rect(x0 - 3, y0 - 3, x1 + 3, y1 + 3, 10, GOLD)
        cv.round_rect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, 8, (BODY_LOW,) * 3)
    if not pushed and state != "disabled":
        cv.round_rect(x0, y0 + 2, x1, y1 + 2, 7, (0, 0, 0), 0.22, blur=1.5)
    cv.round_rect(x0, y0, x1, y1, 7, border)
    cv.round_rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 6,
                  lambda x, y: mix(top, bottom, clamp((y - y0) / (y1 - y0))))
    if not pushed and state != "disabled":
        cv.round_rect(x0 + 2, y0 + 1.5, x1 - 2, y0 + 3, 1, (182, 182, 182), 0.6)
    if pushed:
        cv.round_rect(x0 + 1, y0 + 1, x1 - 1, y0 + 3, 2, (0, 0, 0), 0.5)
    off = 1 if pushed else 0
    cx, cy = (x0 + x1) / 2 + off, (y0 + y1) / 2 + off
    size = 12 if text_mask(label, 12, "sans-bold")[0] <= 64 else 11
    if state == "disabled":
        cv.text(cx, cy, label, size, ink, "sans-bold", anchor="cm", shadow=((1, 1), (255, 255, 255), 1.0))
    else:
        cv.text(cx, cy, label, size, ink, "sans-bold", anchor="cm", shadow=((1, 1), (0, 0, 0), 0.55))
    if state == "focus":
        cv.fill(lambda x, y: GOLD, (int(cx) - 14, int(y1) - 6, int(cx) + 14, int(y1) - 5))
    return cv


def tree_images():
    """20 cells of 16 x 14 (white is transparent): folders and product boxes."""
    w, h = 320, 14
    cv = Canvas(w, h)
    box_colours = [(0, 0, 128), (128, 0, 0), (0, 128, 0), (128, 0, 128), (0, 128, 128), (128, 128, 0),
                   (0, 0, 255), (255, 0, 0)]

    def folder(ox, open_):
        cv.fill(lambda x, y: (128, 128, 0), (ox + 1, 2, ox + 7, 4))
        cv.fill(lambda x, y: (128, 128, 0), (ox + 1, 3, ox + 15, 13))
        cv.fill(lambda x, y: (255, 255, 0), (ox + 2, 4, ox + 14, 12))
        if open_:
            cv.fill(lambda x, y: (255, 255, 255), (ox + 3, 5, ox + 13, 7))
            cv.fill(lambda x, y: (128, 128, 0), (ox + 2, 7, ox + 15, 8))

    def box(ox, colour):
        cv.fill(lambda x, y: (0, 0, 0), (ox + 2, 1, ox + 14, 13))
        cv.fill(lambda x, y: colour, (ox + 3, 2, ox + 13, 12))
        cv.fill(lambda x, y: (192, 192, 192), (ox + 3, 2, ox + 13, 5))
        cv.fill(lambda x, y: (255, 255, 255), (ox + 5, 7, ox + 11, 9))

    for cell in range(20):
        ox = cell * 16
        if cell in (0, 7):
            folder(ox, cell == 7)
        else:
            box(ox, box_colours[cell % len(box_colours)])
    return cv


def state_images():
    """104 x 16, cells of 21 pixels: 2 installing, 3 installed, 4 (the 20-pixel rest) not installed."""
    cv = Canvas(104, 16)

    def frame(ox):
        cv.round_rect(ox + 4, 2, ox + 17, 15, 2, (90, 90, 90))
        cv.round_rect(ox + 5, 3, ox + 16, 14, 1.5, (255, 255, 254))

    frame(42)  # installing: an orange arrow into the box
    cv.shape(lambda x, y: clamp(1.6 - abs(x - 52.5)) if 4 <= y <= 9 else 0.0, (230, 120, 0), (49, 3, 57, 11))
    cv.shape(lambda x, y: clamp((13.5 - y) * 0.9 - abs(x - 52.5) + 0.5) if 8 <= y <= 13.5 else 0.0,
             (230, 120, 0), (47, 8, 59, 14))
    frame(63)  # installed: a green tick
    for (ax, ay), (bx, by) in (((66.5, 8.5), (70.0, 12.0)), ((70.0, 12.0), (77.5, 3.5))):
        def seg(x, y, ax=ax, ay=ay, bx=bx, by=by):
            dx, dy = bx - ax, by - ay
            u = clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy))
            return clamp(1.9 - math.hypot(x - ax - u * dx, y - ay - u * dy))
        cv.shape(seg, (0, 150, 40), (64, 1, 80, 15))
    frame(84)  # not installed: the empty box
    return cv


def app_icon(size):
    cv = Canvas(size, size, (0, 0, 0))
    alpha = [0.0] * (size * size)
    s = size / 32
    t = CORVEX_TONES
    m = 1 * s

    def cov_rr(x, y):
        c, hh, rad = size / 2, size / 2 - m, 6 * s
        qx, qy = abs(x - c) - hh + rad, abs(y - c) - hh + rad
        return clamp(0.5 - (math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - rad))

    for y in range(size):
        for x in range(size):
            a = cov_rr(x + 0.5, y + 0.5)
            alpha[y * size + x] = a
            cv.px[y * size + x] = list(ramp(t[1:5], (x + y) / (2 * size)))
    # envelope
    ex0, ey0, ex1, ey1 = 6 * s, 9 * s, 26 * s, 23 * s
    cv.round_rect(ex0, ey0, ex1, ey1, 1.5 * s, (255, 255, 255))
    cx = (ex0 + ex1) / 2
    flap = lambda x, y: clamp(1.0 * s + 0.5 - abs(abs(x - cx) * 0.7 - (y - ey0)))
    cv.shape(flap, t[3], (ex0, ey0, ex1, ey1))
    # orange install arrow in the corner
    cv.circle(24 * s, 23 * s, 6.5 * s, HARBOR_TONES[5])
    cv.shape(lambda x, y: clamp(1.2 * s - abs(x - 24 * s)) if 19 * s <= y <= 24 * s else 0.0, (255, 255, 255),
             (18 * s, 17 * s, 30 * s, 28 * s))
    cv.shape(lambda x, y: clamp(0.5 + (y - 23 * s) - abs(x - 24 * s) * 0.0) *
             clamp(0.5 + (27 * s - y) - abs(x - 24 * s)) if y >= 22 * s else 0.0,
             (255, 255, 255), (18 * s, 21 * s, 30 * s, 28 * s))
    return cv, alpha


# --------------------------------------------------------------------------- main


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    out = sys.argv[1]
    png = "--png" in sys.argv[2:]
    os.makedirs(out, exist_ok=True)
    quant = Quantizer(PALETTE)
    written = []

    def bmp8(name, cv, dither=True):
        path = os.path.join(out, name)
        write_bmp(path, cv.w, cv.h, cv.indices(quant, dither), PALETTE, 8)
        written.append(path)

    bmp8("background_linkharbor.bmp", background("harbor"))
    bmp8("background_default.bmp", background("corvex"))
    bmp8("splash_linkharbor.bmp", splash("harbor"))
    bmp8("splash_default.bmp", splash("corvex"))
    labels = {"install": "INSTALL", "moreinfo": "MORE INFO", "exit": "EXIT", "run": "RUN"}
    for key, label in labels.items():
        for suffix, state in (("u", "up"), ("d", "down"), ("f", "focus")):
            bmp8(f"{key}{suffix}.bmp", button(label, state))
    bmp8("installx.bmp", button("INSTALL", "disabled"))
    bmp8("state_images.bmp", state_images(), dither=False)
    tree = tree_images()
    vga = Quantizer(VGA16)
    path = os.path.join(out, "tree_images.bmp")
    write_bmp(path, tree.w, tree.h, tree.indices(vga, dither=False), VGA16, 4)
    written.append(path)
    write_ico(os.path.join(out, "setup.ico"), [app_icon(32), app_icon(16)])

    with open(os.path.join(out, "shell_palette_table.inc"), "w") as f:
        f.write("// Made by setup/res/make_artwork.py: the shell palette, {red, green, blue, flags}.\n")
        for i, (r, g, b) in enumerate(PALETTE):
            f.write("{%d, %d, %d, 0},%s" % (r, g, b, "\n" if i % 8 == 7 else " "))
    if png:
        for path in written:
            subprocess.run(["convert", path, path[:-4] + ".png"], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
