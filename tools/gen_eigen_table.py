#!/usr/bin/env python3
"""Generates src/modemath/tables/eigentable.inc, the built-in table of waveguide eigenvalues u_mn.

TE rows hold the positive zeros of J'_m, TM rows the positive zeros of J_m, every zero
below 50 of each family. Each zero is computed with mpmath to 50 digits and written as a
decimal of 15 significant digits, which the compiler turns into the nearest double.

The decimal is the correctly rounded zero, except in the rows of KNOWN_ONE_UNIT_HIGH: the
program's table has always held those one unit higher in the 15th digit, and the field
files depend on the exact double, so they are kept. The script checks that each of them
really is the correctly rounded zero plus one unit, and fails otherwise.

The file holds the two arrays kTe and kTm and nothing else; src/modemath/eigenlookup.cpp
includes it and holds the functions that read the rows.

Usage:
    python3 tools/gen_eigen_table.py            # rewrites src/modemath/tables/eigentable.inc
    python3 tools/gen_eigen_table.py --check    # exit 1 if the committed file differs
"""

import argparse
import difflib
import pathlib
import sys
from decimal import ROUND_HALF_EVEN, Decimal

from mpmath import besselj, besseljzero, mp

mp.dps = 50

LIMIT = 50
SIGNIFICANT_DIGITS = 15
OUTPUT = pathlib.Path(__file__).resolve().parent.parent / "src" / "modemath" / "tables" / "eigentable.inc"
COMMAND = "python3 tools/gen_eigen_table.py"

# Rows held one unit higher in the 15th significant digit than the correctly rounded zero.
KNOWN_ONE_UNIT_HIGH = {
    "TE": {
        (7, 1): "8.57783648971408",
        (9, 1): "10.7114339707",
        (9, 2): "15.286737667333",
        (10, 4): "23.7607158603275",
        (19, 2): "26.605533924015",
        (3, 8): "27.3100579302044",
        (16, 3): "27.3473865140089",
        (13, 4): "27.4743397509683",
        (11, 5): "28.4608572796549",
        (19, 3): "30.8241478005792",
        (17, 4): "32.3108939406962",
        (30, 1): "32.5342235567902",
        (18, 4): "33.5039293216207",
        (23, 4): "39.3939775319681",
        (24, 5): "44.3728961136561",
        (42, 1): "44.830432347631",
        (5, 13): "46.0585662735671",
        (4, 14): "47.7336675238658",
        (0, 15): "47.9014608871855",
        (3, 15): "49.3813000923704",
        (32, 4): "49.7624580966285",
    },
    "TM": {
        (12, 1): "16.6982499338483",
        (8, 6): "29.5456596709986",
        (4, 8): "30.3710076671173",
        (15, 4): "31.7334133443746",
        (18, 4): "35.3747172179549",
        (26, 2): "36.6717302506886",
        (4, 10): "36.6990011287447",
        (17, 5): "37.7326805220541",
        (9, 10): "43.8438014203374",
        (10, 10): "45.2315741035351",
        (1, 15): "47.9014608871855",
        (12, 10): "47.9742935312691",
        (33, 3): "48.8360295705795",
    },
}

# Highest n per m, as (first m, last m, highest n): every zero below 50 and nothing else.
COVERAGE = {
    "TE": [(0, 0, 15), (1, 1, 16), (2, 3, 15), (4, 5, 14), (6, 7, 13), (8, 9, 12), (10, 12, 11), (13, 14, 10),
           (15, 17, 9), (18, 19, 8), (20, 22, 7), (23, 25, 6), (26, 28, 5), (29, 32, 4), (33, 36, 3), (37, 40, 2),
           (41, 47, 1)],
    "TM": [(0, 0, 16), (1, 2, 15), (3, 4, 14), (5, 6, 13), (7, 8, 12), (9, 11, 11), (12, 13, 10), (14, 15, 9),
           (16, 18, 8), (19, 21, 7), (22, 24, 6), (25, 27, 5), (28, 30, 4), (31, 34, 3), (35, 38, 2),
           (39, 43, 1)],
}
EXPECTED_COUNT = {"TE": 332, "TM": 310}
EXPECTED_ENDS = {
    "TE": [((1, 1), "1.84118378134066"), ((2, 1), "3.05423692822714"), ((0, 1), "3.83170597020751"),
           ((3, 1), "4.20118894121053"), ((4, 1), "5.31755312608399"), ((1, 2), "5.33144277352503")],
    "TM": [((0, 1), "2.40482555769577"), ((1, 1), "3.83170597020751"), ((2, 1), "5.13562230184068"),
           ((0, 2), "5.52007811028631"), ((3, 1), "6.38016189592398"), ((1, 2), "7.01558666981562")],
}
EXPECTED_LAST = {
    "TE": [((47, 1), "49.9371745825293"), ((36, 3), "49.9450122799365")],
    "TM": [((24, 6), "49.8727628890996"), ((34, 3), "49.9593319182211")],
}


def fail(message):
    sys.exit("gen_eigen_table: " + message)


def zero(family, m, n):
    """The n-th positive zero of J'_m (TE) or J_m (TM)."""
    if family == "TE":
        # mpmath counts x = 0 as the first zero of J'_0; it is not a positive zero.
        return besseljzero(m, n + 1 if m == 0 else n, derivative=1)
    return besseljzero(m, n, derivative=0)


def residual(family, m, x):
    return besselj(m, x, derivative=1 if family == "TE" else 0)


def unit(value):
    """One unit of the 15th significant digit of a positive Decimal."""
    return Decimal(1).scaleb(value.adjusted() - SIGNIFICANT_DIGITS + 1)


def round15(x):
    """x correctly rounded to 15 significant digits, and its distance from the nearest
    rounding boundary in units of the 15th digit."""
    exact = Decimal(mp.nstr(x, 45, strip_zeros=False))
    step = unit(exact)
    rounded = exact.quantize(step, rounding=ROUND_HALF_EVEN)
    margin = abs(abs(exact - rounded) - step / 2) / step
    return rounded, margin


def text(decimal):
    """The decimal without trailing zeros (10.7114339707 for 10.7114339707000)."""
    digits = format(decimal, "f")
    if "." in digits:
        digits = digits.rstrip("0").rstrip(".")
    return digits


def family_rows(family):
    rows = []
    closest = None
    m = 0
    while True:
        n = 1
        while True:
            x = zero(family, m, n)
            if x >= LIMIT:
                break
            if not x > 0:
                fail(f"{family} ({m}, {n}): {x} is not a positive zero")
            if n > 1 and not x > rows[-1][2]:
                fail(f"{family} ({m}, {n}): zeros of one order out of order")
            if abs(residual(family, m, x)) > mp.mpf(10) ** (-(mp.dps - 5)):
                fail(f"{family} ({m}, {n}): {x} is not a zero")
            rounded, margin = round15(x)
            if closest is None or margin < closest[0]:
                closest = (margin, m, n, rounded)
            if margin < Decimal("1e-15"):
                fail(f"{family} ({m}, {n}): too close to a rounding boundary to decide")
            decimal = rounded
            listed = KNOWN_ONE_UNIT_HIGH[family].get((m, n))
            if listed is not None:
                if Decimal(listed) != rounded + unit(rounded):
                    fail(f"{family} ({m}, {n}): listed {listed} is not the rounded zero {rounded} plus one unit")
                decimal = Decimal(listed)
            rows.append((m, n, x, decimal))
            n += 1
        if n == 1:
            break  # no zero below the limit for this m, and none for any higher m
        m += 1
    rows.sort(key=lambda row: row[3])
    for a, b in zip(rows, rows[1:]):
        if a[3] == b[3]:
            fail(f"{family}: ({a[0]}, {a[1]}) and ({b[0]}, {b[1]}) hold the same value")
    if [r[:2] for r in rows] != [r[:2] for r in sorted(rows, key=lambda row: row[2])]:
        fail(f"{family}: the stored decimals are not in the order of the zeros")
    print(f"{family}: {len(rows)} rows; closest to a rounding boundary: ({closest[1]}, {closest[2]}) "
          f"{closest[3]}, {float(closest[0]):.2e} units of the 15th digit", file=sys.stderr)
    return rows


def check_family(family, rows):
    if len(rows) != EXPECTED_COUNT[family]:
        fail(f"{family}: {len(rows)} rows, expected {EXPECTED_COUNT[family]}")
    highest = {}
    for m, n, _, _ in rows:
        highest[m] = max(highest.get(m, 0), n)
    expected = {m: top for first, last, top in COVERAGE[family] for m in range(first, last + 1)}
    if highest != expected:
        fail(f"{family}: coverage {highest} differs from {expected}")
    stored = {(m, n): text(d) for m, n, _, d in rows}
    for key, value in KNOWN_ONE_UNIT_HIGH[family].items():
        if stored.get(key) != value:
            fail(f"{family} {key}: stored {stored.get(key)}, listed {value}")
    head = [((m, n), text(d)) for m, n, _, d in rows[:len(EXPECTED_ENDS[family])]]
    tail = [((m, n), text(d)) for m, n, _, d in rows[-len(EXPECTED_LAST[family]):]]
    if head != EXPECTED_ENDS[family] or tail != EXPECTED_LAST[family]:
        fail(f"{family}: first rows {head} or last rows {tail} differ from the expected ones")


def render(te, tm):
    lines = [
        f"// Generated by `{COMMAND}`; do not edit by hand.",
        "//",
        "// u_mn of the circular waveguide: TE rows hold the n-th positive zero of J'_m, TM rows the",
        "// n-th positive zero of J_m, every zero below 50, each family in ascending order of value.",
        "// Each value is the zero written with 15 significant digits (correctly rounded, except 34",
        "// rows that the table has always held one unit higher in the 15th digit) and held as the",
        "// double nearest to that decimal.",
        "//",
        "// Included by src/modemath/eigenlookup.cpp in an unnamed namespace, where EigenRow",
        "// (modemath/eigenvalue.h) is declared. One row per line, so that a change to the table",
        "// reads as a change to its rows; scripts/format.sh leaves .inc files alone.",
        "",
    ]
    for name, family, rows in (("kTe", "TE", te), ("kTm", "TM", tm)):
        lines.append(f"// {family}: {len(rows)} rows, {{m, n, u}}.")
        lines.append(f"constexpr EigenRow {name}[] = {{")
        for m, n, _, d in rows:
            lines.append(f"    {{{m}, {n}, {text(d)}}},")
        lines.append("};")
        lines.append("")
    return "\n".join(lines[:-1]) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the committed file instead of writing it")
    options = parser.parse_args()

    te = family_rows("TE")
    tm = family_rows("TM")
    check_family("TE", te)
    check_family("TM", tm)
    # J'_0 = -J_1: the TE rows (0, n) and the TM rows (1, n) are the same zeros.
    te0 = {n: text(d) for m, n, _, d in te if m == 0}
    tm1 = {n: text(d) for m, n, _, d in tm if m == 1}
    if te0 != tm1:
        fail("TE (0, n) and TM (1, n) differ")
    content = render(te, tm)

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
