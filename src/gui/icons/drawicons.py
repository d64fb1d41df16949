#!/usr/bin/env python3
"""Draws Tavora's toolbar pictures and its program icon and writes them as PNG files.

The toolbar pictures are 16 x 16 pixel maps in the flat style of the window: a black
outline, a few solid colours and a transparent surround. The program icon (32 x 32) is the
cross-section of a circular waveguide with the strength of the TE11 electric field drawn
as a colour map inside its metal wall.

Run from anywhere; it rewrites the PNG files next to this script:
    python3 src/gui/icons/drawicons.py
Needs nothing beyond the standard library (mpmath, when present, only for the icon's
Bessel function, with a series fallback).
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

PALETTE = {
    ".": None,                 # transparent
    "k": (0, 0, 0),            # outline
    "w": (255, 255, 255),      # paper
    "g": (128, 128, 128),      # dark grey: text lines, shadows
    "l": (192, 192, 192),      # light grey: metal
    "y": (255, 224, 96),       # folder front
    "o": (208, 160, 32),       # folder back
    "b": (0, 0, 128),          # navy: floppy, help disc
    "r": (224, 0, 0),          # red: field lines, pencil tip
    "p": (255, 192, 0),        # pencil body
    "s": (255, 200, 160),      # pencil wood
    "c": (176, 224, 255),      # glass
    "t": (128, 64, 0),         # handle
}

PICTURES = {
    # A blank page with a folded corner: New.
    "new": """
................
..kkkkkkkk......
..kwwwwwwkk.....
..kwwwwwwkwk....
..kwwwwwwkwwk...
..kwwwwwwkkkkk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kwwwwwwwwwwk..
..kkkkkkkkkkkk..
................
""",
    # An opening folder: Open.
    "open": """
................
................
.kkkk...........
kooook..........
koooookkkkkkk...
kooooooooooook..
kooookkkkkkkkkkk
koookyyyyyyyyyyk
koookyyyyyyyyyk.
kookyyyyyyyyyyk.
kookyyyyyyyyyk..
kokyyyyyyyyyyk..
kokyyyyyyyyyk...
kkkkkkkkkkkkk...
................
................
""",
    # A page with its name being written: Make File Name.
    "make": """
................
.kkkkkkkkk......
.kwwwwwwwkk.....
.kwwwwwwwkwk....
.kwggggwwkkkk...
.kwwwwwwwwwwk...
.kwgggggggwwk...
.kwwwwwwwwwwk...
.kwgggggwwwwk...
.kwwwwwwwwwwk...
.kwgggwwwwwwk...
.kwwwwwwwwwwk...
.kwwwwwwwwwwk...
.kkkkkkkkkkkk...
................
................
""",
    # A floppy disk: Auto Save.
    "autosave": """
................
.kkkkkkkkkkkkkk.
.kbkwwwwwwwwkbk.
.kbkwwwwwwwwkbk.
.kbkwggggggwkbk.
.kbkwwwwwwwwkbk.
.kbkwggggggwkbk.
.kbkwwwwwwwwkbk.
.kbbkkkkkkkkbbk.
.kbbbbbbbbbbbbk.
.kbbllllllllbbk.
.kbblkkllllllbk.
.kbblkkllllllbk.
.kbblkkllllllbk.
.kkkkkkkkkkkkkk.
................
""",
    # A floppy disk with a pencil: Save As File Name.
    "saveas": """
kkkkkkkkkkkkk...
kbkwwwwwwwkbk...
kbkwggggwwkbk...
kbkwwwwwwwkbk...
kbkwggggwwkbk...
kbbkkkkkkkbbk...
kbbbbbbbbbbbk...
kbbllllllllbk...
kbblkklllllbk...
kbblkklllllbk...
kbblkklllllbk...
kkkkkkkkkkkkk...
................
................
................
................
""",
    # A magnifying glass over the eigenvalue's u: Find Umn.
    "findumn": """
....kkkkk.......
..kkcccccck.....
.kccccccccck....
.kccrcccrcck....
kcccrcccrccck...
kcccrcccrccck...
kcccrcccrccck...
kcccrccrrccck...
kccccrr.rcck....
.kccccccccck....
.kkccccccckkk...
...kkkkkkktttk..
..........ktttk.
...........ktttk
............kttk
.............kk.
""",
    # The cross-section of a round guide with the TE11 electric field lines: Calculation.
    "cal": """
.....kkkkkk.....
...kkllllllkk...
..kllllrrllllk..
.klllrlrrlrlllk.
.kllrllrrllrllk.
klllrllrrllrlllk
kllrlllrrlllrllk
kllrlllrrlllrllk
kllrlllrrlllrllk
kllrlllrrlllrllk
klllrllrrllrlllk
.kllrllrrllrllk.
.klllrlrrlrlllk.
..kllllrrllllk..
...kkllllllkk...
.....kkkkkk.....
""",
    # A question mark on a blue disc: Help.
    "help": """
.....kkkkkk.....
...kkbbbbbbkk...
..kbbbwwwwbbbk..
.kbbbwwbbwwbbbk.
.kbbbwwbbwwbbbk.
kbbbbbbbbwwbbbbk
kbbbbbbbwwbbbbbk
kbbbbbbwwbbbbbbk
kbbbbbbwwbbbbbbk
kbbbbbbwwbbbbbbk
kbbbbbbbbbbbbbbk
.kbbbbbwwbbbbbk.
.kbbbbbwwbbbbbk.
..kbbbbbbbbbbk..
...kkbbbbbbkk...
.....kkkkkk.....
""",
}

# A pencil, drawn over the pictures of the two commands that write a name.
PENCIL = """
....kk.
...krrk
..kppk.
.kppk..
kspk...
ksk....
kk.....
"""
OVERLAYS = {"make": (PENCIL, 9, 8), "saveas": (PENCIL, 8, 8)}


def write_png(path, width, height, rgba_rows):
    """rgba_rows: height rows of width (r, g, b, a) tuples."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rgba_rows)

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def picture_rows(name, text):
    lines = [ln for ln in text.strip("\n").split("\n")]
    assert len(lines) == 16, (name, len(lines))
    rows = []
    for ln in lines:
        assert len(ln) == 16, (name, ln)
        rows.append([(0, 0, 0, 0) if PALETTE[ch] is None else PALETTE[ch] + (255,) for ch in ln])
    if name in OVERLAYS:
        over, dx, dy = OVERLAYS[name]
        for j, ln in enumerate(over.strip("\n").split("\n")):
            for i, ch in enumerate(ln):
                if PALETTE[ch] is not None:
                    rows[dy + j][dx + i] = PALETTE[ch] + (255,)
    return rows


def bessel_j(n, x):
    try:
        import mpmath
        return float(mpmath.besselj(n, x))
    except ImportError:
        s, term, k = 0.0, (x / 2) ** n / math.factorial(n), 0
        while abs(term) > 1e-17 or k < 5:
            s += term
            k += 1
            term *= -(x / 2) ** 2 / (k * (k + n))
        return s


def colour_map(t):
    """0 .. 1 to a blue, cyan, yellow, red ramp."""
    stops = [(0.0, (0, 0, 128)), (0.3, (0, 128, 255)), (0.55, (0, 224, 160)),
             (0.75, (255, 224, 0)), (1.0, (224, 0, 0))]
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            f = (t - t0) / (t1 - t0)
            return tuple(round(a + (b - a) * f) for a, b in zip(c0, c1))
    return stops[-1][1]


def program_icon(size=32):
    """|E| of TE11 over the guide's cross-section, inside a grey metal wall."""
    u11 = 1.841183781340659  # first zero of J1'
    c = (size - 1) / 2
    wall_outer, wall_inner = size / 2, size / 2 - 2.5
    samples = 4  # supersampling per axis for smooth edges
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            acc, cover = [0.0, 0.0, 0.0], 0
            for sj in range(samples):
                for si in range(samples):
                    x = i + (si + 0.5) / samples - 0.5 - c
                    y = j + (sj + 0.5) / samples - 0.5 - c
                    r = math.hypot(x, y)
                    if r > wall_outer:
                        continue
                    cover += 1
                    if r > wall_inner:
                        shade = 150 + 70 * (-(x + y) / (r * math.sqrt(2)))  # lit from the top left
                        rgb = (shade, shade, shade + 10)
                    else:
                        k = u11 / wall_inner
                        xr = k * r
                        phi = math.atan2(-y, x)
                        j1_over = 0.5 if xr == 0 else bessel_j(1, xr) / xr
                        dj1 = 0.5 if xr == 0 else bessel_j(0, xr) - bessel_j(1, xr) / xr
                        e_r = j1_over * math.sin(phi)
                        e_phi = dj1 * math.cos(phi)
                        rgb = colour_map(min(1.0, math.hypot(e_r, e_phi) / 0.5))
                    for m in range(3):
                        acc[m] += rgb[m]
            if cover == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(max(0, min(255, round(a / cover))) for a in acc) +
                           (round(255 * cover / samples ** 2),))
        rows.append(row)
    return rows


def main():
    for name, text in PICTURES.items():
        write_png(os.path.join(HERE, name + ".png"), 16, 16, picture_rows(name, text))
    write_png(os.path.join(HERE, "tavora.png"), 32, 32, program_icon(32))
    write_png(os.path.join(HERE, "tavora64.png"), 64, 64, program_icon(64))


if __name__ == "__main__":
    main()
