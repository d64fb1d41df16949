#!/usr/bin/env python3
"""Draws Tavora's desktop icon, tavora.svg and its PNGs at 16, 32, 48, 64 and 128 pixels.

The icon is the toolbar's Calculation picture grown up: the cross-section of a circular
waveguide, a grey metal wall with a black outline around a white inside, with the electric
field lines of the TE11 mode in red. The lines are contours of Hz = J1(k r) cos(phi)
(for a TE mode the transverse E field runs along them), so the SVG's lines and the PNGs'
pixels come from the same function.

Run from anywhere; it rewrites the files next to this script:
    python3 packaging/icons/drawicon.py
Needs nothing beyond the standard library.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "src", "gui", "icons"))
from drawicons import PALETTE, bessel_j, write_png  # noqa: E402

U11 = 1.841183781340659  # first zero of J1': the wall of the TE11 guide
J1_WALL = bessel_j(1, U11)
LEVELS = (0.0, 0.3, -0.3, 0.62, -0.62)  # of Hz / Hz at the wall on the x axis
# The picture on a 64 x 64 canvas: centre, the wall's outer and inner radius.
C, R_OUT, R_IN = 32.0, 30.0, 24.5
LINE = 2.4   # field-line width
EDGE = 1.3   # outline width


def hz(x, y):
    """Hz of TE11 at (x, y) in canvas units, the wall's inside at R_IN, in units of J1 there."""
    r = math.hypot(x, y)
    if r == 0:
        return 0.0
    return bessel_j(1, U11 * r / R_IN) * (x / r) / J1_WALL


def contour(level, steps=48):
    """The field line Hz = level: the points from the wall down to the wall, through the
    x axis."""
    if level == 0:
        return [(0.0, -R_IN), (0.0, R_IN)]
    phi0 = math.acos(abs(level))
    points = []
    for k in range(steps + 1):
        phi = -phi0 + 2 * phi0 * k / steps
        want = abs(level) / max(math.cos(phi), 1e-12)  # J1(k r) / J1(wall)
        lo, hi = 0.0, R_IN
        for _ in range(60):
            mid = (lo + hi) / 2
            if bessel_j(1, U11 * mid / R_IN) / J1_WALL < want:
                lo = mid
            else:
                hi = mid
        r = (lo + hi) / 2
        x, y = r * math.cos(phi), r * math.sin(phi)
        points.append((math.copysign(x, level), y))
    return points


def hexcolour(key):
    return "#%02x%02x%02x" % PALETTE[key]


def svg():
    lines = []
    for level in LEVELS:
        pts = " ".join("%.2f,%.2f" % (C + x, C - y) for x, y in contour(level))
        lines.append('    <polyline points="%s"/>' % pts)
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">',
        '  <title>Tavora</title>',
        '  <circle cx="32" cy="32" r="%.2f" fill="%s" stroke="%s" stroke-width="%.2f"/>'
        % (R_OUT, hexcolour("l"), hexcolour("k"), EDGE),
        '  <circle cx="32" cy="32" r="%.2f" fill="%s" stroke="%s" stroke-width="%.2f"/>'
        % (R_IN, hexcolour("w"), hexcolour("k"), EDGE),
        '  <g fill="none" stroke="%s" stroke-width="%.2f" stroke-linecap="round">' % (hexcolour("r"), LINE),
        *lines,
        '  </g>',
        '</svg>',
        '',
    ])


def colour_at(x, y):
    """The colour of the canvas point (x, y) (y up, centre at 0), or None outside."""
    r = math.hypot(x, y)
    if r > R_OUT + EDGE / 2:
        return None
    if abs(r - R_OUT) <= EDGE / 2 or abs(r - R_IN) <= EDGE / 2:
        return PALETTE["k"]
    if r > R_IN:
        return PALETTE["l"]
    # Distance to the nearest line ~ |Hz - level| / |grad Hz|.
    h = 1e-3
    value = hz(x, y)
    gx = (hz(x + h, y) - hz(x - h, y)) / (2 * h)
    gy = (hz(x, y + h) - hz(x, y - h)) / (2 * h)
    grad = math.hypot(gx, gy) or 1e-12
    for level in LEVELS:
        if level != 0 and value * level <= 0:
            continue
        if abs(value - level) / grad <= LINE / 2:
            return PALETTE["r"]
    return PALETTE["w"]


def png_rows(size, samples=4):
    scale = 64.0 / size
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            acc, cover = [0, 0, 0], 0
            for sj in range(samples):
                for si in range(samples):
                    x = (i + (si + 0.5) / samples) * scale - C
                    y = C - (j + (sj + 0.5) / samples) * scale
                    rgb = colour_at(x, y)
                    if rgb is None:
                        continue
                    cover += 1
                    for m in range(3):
                        acc[m] += rgb[m]
            if cover == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(a / cover) for a in acc) + (round(255 * cover / samples ** 2),))
        rows.append(row)
    return rows


def main():
    with open(os.path.join(HERE, "tavora.svg"), "w") as f:
        f.write(svg())
    for size in (16, 32, 48, 64, 128):
        write_png(os.path.join(HERE, "tavora-%d.png" % size), size, size, png_rows(size))


if __name__ == "__main__":
    main()
