#!/usr/bin/env python3
"""Generates src/modemath/tables/widetable.inc, the wide table of waveguide eigenvalues u_mn below 100.

TE rows hold the positive zeros of J'_m, TM rows the positive zeros of J_m: every zero below
100 of each family, for every order m that has one. Each value is the double nearest to the
zero (correctly rounded), written as the shortest decimal that reads back as that double.

The zeros are found in three steps, each checked:
1. a scan of J_m and J'_m on a grid of step 0.01 from 0.01 up to and including 100 (Miller's
   downward recurrence in double precision, every order at once) brackets every sign change;
2. Newton's method in double precision from the interpolated sign change;
3. Newton's method with mpmath at 40 digits, until the step is below 1e-32; the residual
   of the result must be below 1e-30.
A zero too close to the midpoint between two doubles to decide fails the script. The first
zeros of the low orders are compared with mpmath's own besseljzero as an independent check.

This table feeds the mode chart and the commands that reach beyond the built-in table of
zeros below 50 (tools/gen_eigen_table.py); that table and its values stay as they are.

The file holds the two arrays kWideTe and kWideTm and nothing else; src/modemath/eigenlookup.cpp
includes it and holds the functions that read the rows.

Usage:
    python3 tools/gen_wide_eigen_table.py            # rewrites src/modemath/tables/widetable.inc
    python3 tools/gen_wide_eigen_table.py --check    # exit 1 if the committed file differs
"""

import argparse
import difflib
import math
import multiprocessing
import pathlib
import sys
from decimal import Decimal

from mpmath import besselj, besseljzero, mp, mpf

LIMIT = 100
STEP = 0.01
DIGITS = 40
OUTPUT = pathlib.Path(__file__).resolve().parent.parent / "src" / "modemath" / "tables" / "widetable.inc"
COMMAND = "python3 tools/gen_wide_eigen_table.py"


def fail(message):
    sys.exit("gen_wide_eigen_table: " + message)


def miller(max_order, x):
    """J_0(x) .. J_max_order(x) in double precision by the downward recurrence."""
    reach = max(max_order, math.ceil(x))
    start = int(reach + 40 + 10 * math.sqrt(reach))
    start += start % 2
    t = [0.0] * (start + 1)
    above, here = 0.0, 1e-300
    t[start - 1] = here
    for k in range(start - 1, 0, -1):
        below = (2.0 * k / x) * here - above
        above, here = here, below
        t[k - 1] = below
        if abs(below) > 1e250:
            for j in range(k - 1, start + 1):
                t[j] *= 1e-250
            above *= 1e-250
            here *= 1e-250
    norm = t[0] + 2.0 * sum(t[2:start + 1:2])
    return [v / norm for v in t[:max_order + 1]]


def newton_double(family, m, x):
    for _ in range(3):
        j = miller(m + 1, x)
        jm, jn = j[m], j[m + 1]
        d = (m / x) * jm - jn  # J'_m
        if family == "TM":
            x -= jm / d
        else:
            dd = -d / x - (1.0 - (m * m) / (x * x)) * jm  # J''_m from Bessel's equation
            x -= d / dd
    return x


def newton_exact(family, m, x0):
    mp.dps = DIGITS
    x = mpf(x0)
    for _ in range(8):
        jm = besselj(m, x)
        jn = besselj(m + 1, x)
        d = (m / x) * jm - jn
        if family == "TM":
            step = jm / d
        else:
            step = d / (-d / x - (1 - mpf(m * m) / (x * x)) * jm)
        x -= step
        if abs(step) < mpf(10) ** -32:
            break
    else:
        fail(f"{family} m = {m}: Newton's method did not settle at {x0}")
    residual = besselj(m, x, derivative=1 if family == "TE" else 0)
    if abs(residual) > mpf(10) ** -30:
        fail(f"{family} m = {m}: {x} is not a zero (residual {residual})")
    return x


def nearest_double(x):
    """The double nearest to the mpf x, and x's distance from the rounding boundary in units
    of the double's last place."""
    d = float(Decimal(mp.nstr(x, DIGITS, strip_zeros=False)))
    ulp = math.ulp(d)
    error = abs(x - mpf(d)) / ulp
    if error >= 0.5:
        fail(f"{x}: {d} is not the nearest double")
    return d, float(0.5 - error)


def scan():
    """Brackets of every sign change below LIMIT: {(family, m): [(a, f(a), b, f(b)), ...]},
    for the orders that have one.

    The samples run from STEP to LIMIT itself, so that a zero in the last step below LIMIT is
    bracketed too (TM (24, 21) = 99.9943...). Below the first sample no function changes sign:
    J_m and J'_m (m >= 1) start positive, J'_0 = -J_1 negative, and the smallest positive zero
    of all, j'_11 = 1.84, lies far above STEP; the signs of the first sample are checked
    against that. Two zeros of one function never share a step: consecutive zeros of J_m or
    J'_m lie more than 1 apart, a hundred steps (refine() checks the spacing of those found)."""
    max_order = 110  # J_110 has no zero below 100; neither has J'_110
    samples = round(LIMIT / STEP)
    changes = {}
    previous = None
    for i in range(1, samples + 1):
        x = LIMIT if i == samples else i * STEP
        j = miller(max_order + 1, x)
        values = {}
        for m in range(max_order + 1):
            values[("TM", m)] = j[m]
            values[("TE", m)] = -j[1] if m == 0 else 0.5 * (j[m - 1] - j[m + 1])
        if previous is None:
            negative = sorted(key for key, v in values.items() if v < 0)
            if negative != [("TE", 0)]:
                fail(f"the first sample x = {x} has the signs of small x wrong: {negative} negative")
        else:
            for key, v in values.items():
                p = previous[key]
                if (v < 0) != (p < 0):
                    changes.setdefault(key, []).append((x - STEP, p, x, v))
        previous = values
    for (family, m) in changes:
        if m >= max_order:
            fail(f"{family}: the scan reached its highest order {m}")
    return changes


def refine(task):
    family, m, brackets = task
    zeros = []
    for a, fa, b, fb in brackets:
        guess = a + (b - a) * fa / (fa - fb)
        x = newton_double(family, m, guess)
        if not (a - STEP < x < b + STEP):
            fail(f"{family} m = {m}: Newton left the bracket [{a}, {b}]")
        exact = newton_exact(family, m, x)
        if not (0 < exact < LIMIT):
            fail(f"{family} m = {m}: zero {exact} out of range")
        zeros.append(exact)
    for p, q in zip(zeros, zeros[1:]):
        if not q > p + 1:
            fail(f"{family} m = {m}: zeros {p} and {q} too close to be distinct sign changes")
    return family, m, zeros


def rows_of(changes):
    # J'_0 = -J_1 changes sign at x = 0 only as a limit; the scan starts above 0, so TE (0, 1)
    # is the first positive zero as it should be.
    tasks = [(family, m, brackets) for (family, m), brackets in sorted(changes.items())]
    with multiprocessing.Pool() as pool:
        results = pool.map(refine, tasks)
    families = {"TE": [], "TM": []}
    closest = 1.0
    for family, m, zeros in results:
        for n, x in enumerate(zeros, start=1):
            d, margin = nearest_double(x)
            closest = min(closest, margin)
            if margin < 1e-6:
                fail(f"{family} ({m}, {n}): too close to a rounding boundary to decide")
            families[family].append((m, n, x, d))
    for family, rows in families.items():
        rows.sort(key=lambda row: row[2])
        for a, b in zip(rows, rows[1:]):
            if a[3] == b[3] and not (a[2] == b[2]):
                fail(f"{family}: ({a[0]}, {a[1]}) and ({b[0]}, {b[1]}) round to the same double")
        print(f"{family}: {len(rows)} rows", file=sys.stderr)
    print(f"closest to a rounding boundary: {closest:.3g} of a unit in the last place", file=sys.stderr)
    return families


def independent_checks(families):
    """Low orders against mpmath's besseljzero, and the TE (0, n) = TM (1, n) identity."""
    mp.dps = DIGITS
    for family in ("TE", "TM"):
        for m, n, x, _ in families[family]:
            if m in (0, 1, 2, 22) and n <= 8 or n == 1 and m in (40, 60, 80):
                nth = n + 1 if family == "TE" and m == 0 else n
                reference = besseljzero(m, nth, derivative=1 if family == "TE" else 0)
                if abs(reference - x) > mpf(10) ** -30:
                    fail(f"{family} ({m}, {n}): {x} differs from besseljzero {reference}")
    te0 = {n: d for m, n, _, d in families["TE"] if m == 0}
    tm1 = {n: d for m, n, _, d in families["TM"] if m == 1}
    if te0 != tm1:
        fail("TE (0, n) and TM (1, n) differ")


def render(families):
    lines = [
        f"// Generated by `{COMMAND}`; do not edit by hand.",
        "//",
        "// u_mn of the circular waveguide below 100: TE rows hold the n-th positive zero of J'_m,",
        "// TM rows the n-th positive zero of J_m, every zero below 100 of each family, each family",
        "// in ascending order of value. Each value is the double nearest to the zero, written as",
        "// the shortest decimal that reads back as it.",
        "//",
        "// Included by src/modemath/eigenlookup.cpp in an unnamed namespace, where EigenRow",
        "// (modemath/eigenvalue.h) is declared. One row per line, so that a change to the table",
        "// reads as a change to its rows; scripts/format.sh leaves .inc files alone.",
        "",
    ]
    for name, family in (("kWideTe", "TE"), ("kWideTm", "TM")):
        rows = families[family]
        lines.append(f"// {family}: {len(rows)} rows, {{m, n, u}}.")
        lines.append(f"constexpr EigenRow {name}[] = {{")
        for m, n, _, d in rows:
            lines.append(f"    {{{m}, {n}, {d!r}}},")
        lines.append("};")
        lines.append("")
    return "\n".join(lines[:-1]) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the committed file instead of writing it")
    options = parser.parse_args()

    families = rows_of(scan())
    independent_checks(families)
    content = render(families)
    if options.check:
        committed = OUTPUT.read_text() if OUTPUT.exists() else ""
        if committed != content:
            sys.stdout.writelines(difflib.unified_diff(committed.splitlines(True), content.splitlines(True),
                                                       str(OUTPUT), "generated"))
            sys.exit(1)
        print(f"{OUTPUT} is up to date", file=sys.stderr)
    else:
        OUTPUT.parent.mkdir(exist_ok=True)
        OUTPUT.write_text(content)
        print(f"wrote {OUTPUT}", file=sys.stderr)


if __name__ == "__main__":
    main()
