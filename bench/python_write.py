#!/usr/bin/env python3
"""The Python module against the tool on the same run: field_maps() (values in memory, no
file) and FieldMaps.write() (the field files from the kept values) against one `tavora-calc
calc` of the same run writing its files, medians of ROUNDS, each in turn.

    PYTHONPATH=build/python bench/python_write.py [ROUNDS] [CALC] [N ...]

Output on tmpfs (OUT, default /dev/shm). Run it with another build's PYTHONPATH to compare
two builds' write() side by side."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import tavora

rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
calc = sys.argv[2] if len(sys.argv) > 2 else "build/bin/tavora-calc"
sizes = [int(n) for n in sys.argv[3:]] or [512, 1024, 2048]
out = os.environ.get("OUT", "/dev/shm")


def run(n):
    r = (n - 1) / 2
    return dict(pol="OTE", m=1, n=1, diameter_mm=30, frequency_ghz=10, grid=n, radius=r, cx=r, cy=r, phase_deg=37)


print("| N | field_maps() ms | write() ms | tool calc ms | field_maps / tool | write / tool |")
print("|---|---|---|---|---|---|")
for n in sizes:
    inputs = run(n)
    args = [calc, "calc", "--pol", "OTE", "--m", "1", "--n", "1", "--diameter", "30", "--frequency", "10",
            "--grid", str(n), "--radius", str(inputs["radius"]), "--cx", str(inputs["cx"]), "--cy", str(inputs["cy"]),
            "--phase", "37"]
    maps_ms, write_ms, tool_ms = [], [], []
    with tempfile.TemporaryDirectory(dir=out) as work:
        for _ in range(rounds + 1):  # the first round warms up
            t = time.perf_counter()
            maps = tavora.field_maps(**inputs)
            maps_ms.append(1000 * (time.perf_counter() - t))
            t = time.perf_counter()
            maps.write(work, sub="py")
            write_ms.append(1000 * (time.perf_counter() - t))
            del maps
            t = time.perf_counter()
            subprocess.run(args + ["--out", work], check=True, stdout=subprocess.DEVNULL)
            tool_ms.append(1000 * (time.perf_counter() - t))
    m, w, c = (statistics.median(x[1:]) for x in (maps_ms, write_ms, tool_ms))
    print(f"| {n} | {m:.0f} | {w:.0f} | {c:.0f} | {m / c:.2f} | {w / c:.2f} |")
