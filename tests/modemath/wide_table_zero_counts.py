#!/usr/bin/env python3
"""Checks that the wide eigenvalue table holds every zero below 100 of J_m and J'_m, and no more.

The table is the generated src/modemath/tables/widetable.inc (tools/gen_wide_eigen_table.py).

Independent of the generator's grid scan: for every order m, mpmath's besseljzero(m, k) is
asked for k = 1, 2, ... until the zero passes 100, which counts the zeros of J_m (TM) and of
J'_m (TE) below 100. Each (family, m) must have exactly that many rows in the table, numbered
n = 1 .. count, row n within 1e-12 (relative) of the n-th zero; each family ascends in value and
its comment states its row count. A zero that a scan of the generator fails to bracket (one in
the last step below 100, say) shows as an order with one row too few.

No order m >= 100 has a zero below 100 (the first zero of J'_m lies above sqrt(m (m + 2)) > m,
that of J_m higher still), so the orders 0 .. 99 are all there is to count; order 100 is
counted as well to show that it is empty.

Usage:
    python3 tests/modemath/wide_table_zero_counts.py [TABLE]   # TABLE: default the committed file
Exit status: 0 all rows agree, 1 a count or value differs (each difference is listed), 2 bad
arguments or an unreadable TABLE.
"""

import argparse
import multiprocessing
import pathlib
import re
import sys

from mpmath import besseljzero, mp, mpf

LIMIT = 100
HIGHEST_ORDER = 100  # counted to show that it has no zero below LIMIT
RELATIVE = 1e-12
DEFAULT_TABLE = pathlib.Path(__file__).resolve().parents[2] / "src" / "modemath" / "tables" / "widetable.inc"
ARRAYS = {"TE": "kWideTe", "TM": "kWideTm"}


def nth_zero(family, m, n):
    """The n-th positive zero of J'_m (TE) or J_m (TM)."""
    if family == "TE":
        # mpmath counts x = 0 as the first zero of J'_0; it is not a positive zero.
        return besseljzero(m, n + 1 if m == 0 else n, derivative=1)
    return besseljzero(m, n, derivative=0)


def zeros_below_limit(task):
    family, m = task
    mp.dps = 25
    zeros = []
    while True:
        x = nth_zero(family, m, len(zeros) + 1)
        if x >= LIMIT:
            return family, m, zeros
        zeros.append(x)


def parse(path):
    """{family: [(m, n, u), ...]} in the table's order, and {family: stated row count}."""
    text = path.read_text()
    rows, stated = {}, {}
    for family, name in ARRAYS.items():
        body = re.search(r"constexpr EigenRow " + name + r"\[\] = \{\n(.*?)\n\};", text, re.S)
        comment = re.search(r"// " + family + r": (\d+) rows", text)
        if not body or not comment:
            raise ValueError(f"{path}: no {name} array or no '// {family}: N rows' comment")
        rows[family] = []
        for line in body.group(1).splitlines():
            row = re.fullmatch(r"\s*\{(\d+), (\d+), ([0-9.e+-]+)\},", line)
            if not row:
                raise ValueError(f"{path}: {name}: unreadable row '{line.strip()}'")
            rows[family].append((int(row.group(1)), int(row.group(2)), float(row.group(3))))
        stated[family] = int(comment.group(1))
    return rows, stated


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("table", nargs="?", type=pathlib.Path, default=DEFAULT_TABLE,
                        help="the generated table to check (default: %(default)s)")
    options = parser.parse_args()
    try:
        rows, stated = parse(options.table)
    except (OSError, ValueError) as error:
        print(f"wide_table_zero_counts: {error}", file=sys.stderr)
        return 2

    tasks = [(family, m) for m in range(HIGHEST_ORDER + 1) for family in ARRAYS]
    with multiprocessing.Pool() as pool:
        zeros = {(family, m): z for family, m, z in pool.imap_unordered(zeros_below_limit, tasks)}

    faults = []
    for family in ARRAYS:
        table = rows[family]
        if stated[family] != len(table):
            faults.append(f"{family}: the comment states {stated[family]} rows, the array holds {len(table)}")
        for a, b in zip(table, table[1:]):
            if not a[2] < b[2]:
                faults.append(f"{family}: ({a[0]}, {a[1]}) = {a[2]!r} is not below ({b[0]}, {b[1]}) = {b[2]!r}")
        by_order = {}
        for m, n, u in table:
            by_order.setdefault(m, []).append((n, u))
        for m in sorted(set(by_order) | {m for f, m in zeros if f == family}):
            expected = zeros.get((family, m))
            held = sorted(by_order.get(m, []))
            if expected is None:
                faults.append(f"{family} m = {m}: {len(held)} rows of an order beyond {HIGHEST_ORDER}")
                continue
            if len(held) != len(expected):
                function = ("J_" if family == "TM" else "J'_") + str(m)
                faults.append(f"{family} m = {m}: {len(held)} rows, but {function} has {len(expected)} zeros below {LIMIT}"
                              + (f" (the last {float(expected[-1])!r})" if expected else ""))
            if [n for n, _ in held] != list(range(1, len(held) + 1)):
                faults.append(f"{family} m = {m}: the rows are numbered {[n for n, _ in held]}, not 1 .. {len(held)}")
                continue
            for (n, u), x in zip(held, expected):
                if abs(mpf(u) - x) > RELATIVE * x:
                    faults.append(f"{family} ({m}, {n}): {u!r} differs from the zero {mp.nstr(x, 17)}")
        total = sum(len(z) for (f, _), z in zeros.items() if f == family)
        print(f"{family}: {len(table)} rows in {options.table}, {total} zeros below {LIMIT}", file=sys.stderr)
        if zeros[(family, HIGHEST_ORDER)]:
            faults.append(f"{family}: order {HIGHEST_ORDER} has a zero below {LIMIT}, so higher orders may too")

    for fault in faults:
        print(f"wide_table_zero_counts: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
