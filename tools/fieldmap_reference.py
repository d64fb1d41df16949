#!/usr/bin/env python3
"""Reference field maps: the five generators of one run, written out plainly.

Each generator is run the way it is defined, one after the other: its own grid loop over
every point, the angle carried from point to point, its own calls of the Bessel function
at every inside point, all of them reading and writing one shared result slot, the grid
held whole and then written as a field file. Nothing is shared between generators except
the slot, nothing is computed ahead and nothing runs in parallel, so this is the yardstick
for the fast engine in src/fieldmap: the tests compare its files byte for byte.

Only the standard library: IEEE double arithmetic is Python's float, sgl() rounds to single
precision through struct, and a sum or difference of two single-precision numbers is
formed in double and rounded once (exact, since 53 >= 2 * 24 + 2).

Usage:
  fieldmap_reference.py --pol OTE --m 1 --n 1 --u 1.84118378134066 --diameter 30
      --frequency 10 --radius 31.5 --cx 31.5 --cy 31.5 --screen 64 --phase-cos 1
      --phase-sin 0 --name ote11.pfc --out DIR [--slot VALUE]
Prints the slot after the run ("slot=unset" or "slot=<repr>").
"""

import argparse
import math
import os
import struct
import sys

PI = 3.141592654
HALF_PI = 1.570796327
TWO_PI = 6.283185308
LIGHT_SPEED = 299.792458


class Slot:
    """The shared result slot: None while unset (reads as 0)."""

    def __init__(self, value=None):
        self.value = value

    def reads(self):
        return 0.0 if self.value is None else self.value


# ---------------------------------------------------------------------------------------
# The Bessel function of the first kind, Miller's method.

def bessel_j(n, x, slot):
    """J_n(x) into slot.value; slot left as it is where there is no value."""
    if x < 0 or x > 100:
        return
    if x < 0.0001:
        if n == 0:
            slot.value = 1.0
        elif x <= 1e-20:
            slot.value = 0.0
        else:
            h = 0.5 * x
            r = 1.0
            for i in range(1, n + 1):
                r = (h / i) * r
            slot.value = r
        return
    big_n = 0
    if 0.0001 <= x < 0.1:
        big_n = 5
    if 0.1 <= x < 1.0:
        big_n = math.floor(6 + 7 * x)
    if 1.0 <= x <= 10.0:
        big_n = math.floor(10 + 2 * x)
    if 10.0 <= x <= 100.0:
        big_n = math.floor(16 + 1.3 * x)
    if big_n < n:
        return
    t = [0.0] * 501
    a = 0.0
    b = 1e-20
    t[big_n] = a
    t[big_n - 1] = b
    for i in range(1, big_n):
        k = big_n - i
        c = ((2.0 * k) * b) / x - a
        a = b
        b = c
        t[k - 1] = c
    s = 0.0
    for j in range(2, big_n + 1, 2):
        s = s + 2.0 * t[j]
    big_s = t[0] + s
    for j in range(0, big_n + 1):
        t[j] = t[j] / big_s
    slot.value = t[n]


def call_bessel(n, x, slot):
    bessel_j(n, x, slot)
    return slot.reads()


# ---------------------------------------------------------------------------------------
# Numbers

def sgl(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def single_item(v):
    if v == 0:
        return "0"
    return ('%.7g' % v).replace('e', 'E')


def double_item(v):
    if v == 0:
        return "0"
    return ('%.15g' % v).replace('e', 'E')


def grid_last_index(screen):
    v = screen - 1
    whole = math.floor(v)
    frac = v - whole
    if frac > 0.5 or (frac == 0.5 and whole % 2 != 0):
        whole += 1
    return int(whole)


# ---------------------------------------------------------------------------------------
# The generators: (name, extension, amplitude, trig, combination, pair)

ROWS = {
    "OTE": [("EX", "E", "sin", "-T1-T2"), ("EY", "E", "cos", "T2-T1"), ("HX", "H", "cos", "T1-T2"),
            ("HY", "H", "sin", "-T1-T2"), ("HZ", "Z", "cos", "prod")],
    "XTE": [("EX", "E", "cos", "-T1-T2"), ("EY", "E", "sin", "T1-T2"), ("HX", "H", "sin", "T2-T1"),
            ("HY", "H", "cos", "-T1-T2"), ("HZ", "Z", "sin", "-prod")],
    "OTM": [("EX", "E", "sin", "T1-T2"), ("EY", "E", "cos", "T1+T2"), ("EZ", "Z", "sin", "prod"),
            ("HX", "H", "cos", "-T1-T2"), ("HY", "H", "sin", "T1-T2")],
    "XTM": [("EX", "E", "cos", "T1-T2"), ("EY", "E", "sin", "-T1-T2"), ("EZ", "Z", "cos", "prod"),
            ("HX", "H", "sin", "T1+T2"), ("HY", "H", "cos", "T1-T2")],
}


def trig(name, v):
    return math.sin(v) if name == "sin" else math.cos(v)


def te_constants(m, u, d, k0, slot):
    jm_u = call_bessel(m, u, slot)
    w = (2 * u) / (d * k0)
    q = math.sqrt(1 - w * w)
    c = 1 / PI if m == 0 else 2 / PI
    big_c = ((1 / q) / jm_u) * math.sqrt(c / (u * u - m * m))
    s = math.sqrt((q * 120) * PI)
    return {
        "E": ((big_c * u) * s) / d,
        "H": (((big_c * (q * q)) * u) / s) / d,
        "Z": ((((big_c * u) * u) * q) * 4) / (((d * d) * k0) * s),
    }


def tm_constants(m, u, d, k0, slot):
    jm_u = call_bessel(m, u, slot)
    jm1_u = call_bessel(m + 1, u, slot)
    w = (2 * u) / (d * k0)
    q = math.sqrt(1 - w * w)
    if m == 0:
        big_c = -math.sqrt(1 / PI) / (u * jm1_u)
    else:
        dm = (m * jm_u) / u - jm1_u
        big_c = math.sqrt(2 / PI) / (u * dm)
    s = math.sqrt(PI * (120 * q))
    return {
        "E": ((big_c * u) * s) / d,
        "H": ((big_c * u) / s) / d,
        "Z": ((((big_c * u) * u) * s) * 4) / (((d * d) * q) * k0),
    }


def run_generator(args, row, slot):
    code, amp_name, trig_name, comb = row
    a = grid_last_index(args.screen)
    n_pts = a + 1
    grid = [[0.0] * n_pts for _ in range(n_pts)]
    path = os.path.join(args.out, args.name[:-3] + code.lower())
    m, u, d, f, big_r = args.m, args.u, args.diameter, args.frequency, args.radius
    k0 = (TWO_PI * f) / LIGHT_SPEED
    if args.pol in ("OTE", "XTE"):
        amp = te_constants(m, u, d, k0, slot)[amp_name]
    else:
        amp = tm_constants(m, u, d, k0, slot)[amp_name]
    phi = 0.0
    for i in range(0, a + 1):
        for j in range(0, a + 1):
            dx = i - args.cx
            dy = j - args.cy
            r = math.sqrt(dx * dx + dy * dy)
            if r != 0:
                if dx == 0 and dy > 0:
                    phi = HALF_PI
                elif dx == 0 and dy < 0:
                    phi = -HALF_PI
                else:
                    phi = math.atan(dy / dx)
                    if dx < 0 and dy >= 0:
                        phi = phi + PI
                    if dx < 0 and dy < 0:
                        phi = phi + PI
            if r > big_r:
                grid[i][j] = 0.0
                continue
            x = (u * r) / big_r
            if comb in ("prod", "-prod"):
                jv = call_bessel(m, x, slot)
                if r == 0:
                    phi = 0.0
                v = sgl((trig(trig_name, m * phi) * amp) * jv)
                grid[i][j] = -v if comb == "-prod" else v
            else:
                if m - 1 < 0:
                    p = call_bessel(1 - m, x, slot) * (-1) ** (1 - m)
                else:
                    p = call_bessel(m - 1, x, slot)
                qv = call_bessel(m + 1, x, slot)
                if r == 0:
                    phi = 0.0
                t1 = sgl((trig(trig_name, (m - 1) * phi) * amp) * p)
                t2 = sgl((trig(trig_name, (m + 1) * phi) * amp) * qv)
                if comb == "-T1-T2":
                    grid[i][j] = sgl((-t1) - t2)
                elif comb == "T2-T1":
                    grid[i][j] = sgl(t2 - t1)
                elif comb == "T1-T2":
                    grid[i][j] = sgl(t1 - t2)
                else:
                    grid[i][j] = sgl(t1 + t2)
    longitudinal = code in ("EZ", "HZ")
    pc, ps = args.phase_cos, args.phase_sin
    lines = [double_item(args.screen) + "," + double_item(args.screen)]
    for i in range(0, a + 1):
        for j in range(0, a + 1):
            g = grid[i][j]
            if longitudinal:
                pair = (sgl(g * (-ps)), sgl(g * pc))
            else:
                pair = (sgl(g * pc), sgl(g * ps))
            lines.append(single_item(pair[0]) + "," + single_item(pair[1]))
    trailer = [m, args.n, big_r, args.cx, args.cy, u, 0, f, d, 0, 0]
    lines.append(",".join(double_item(v) for v in trailer))
    with open(path, "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--pol", required=True, choices=sorted(ROWS))
    for name in ("m", "n", "u", "diameter", "frequency", "radius", "cx", "cy", "screen", "phase-cos", "phase-sin"):
        ap.add_argument("--" + name, type=float, required=True)
    ap.add_argument("--name", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--slot", default="unset")
    args = ap.parse_args()
    args.m = int(args.m) if args.m == int(args.m) else args.m
    slot = Slot(None if args.slot == "unset" else float(args.slot))
    for row in ROWS[args.pol]:
        run_generator(args, row, slot)
    print("slot=unset" if slot.value is None else "slot=" + repr(slot.value))
    return 0


if __name__ == "__main__":
    sys.exit(main())
