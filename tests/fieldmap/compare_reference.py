#!/usr/bin/env python3
"""Runs a handful of field-map cases through tools/fieldmap_reference.py and through the
engine (fieldmap_write: one, two and four threads sharing everything; two threads sharing
the Bessel values but computing each generator's grid in its turn, and four threads
computing the Bessel values per generator too, as grids too large for the budgets do) and
requires identical files and the same Bessel slot afterwards.

Usage: compare_reference.py WRITER REFERENCE WORKDIR [NAME=VALUE ...]

Each NAME=VALUE is set in the environment of the engine's runs only, so that the engine can
be run under other conditions (other libm code paths) than the reference it is compared with.

The reference is plain Python and gives the same files in every build, yet in a Release build
it takes about half of this test's time. With TAVORA_REFERENCE_CACHE set to an absolute
folder, each case's reference files and slot are kept there under a SHA-256 of this script,
the reference script, the case's options, the Python that runs it and GLIBC_TUNABLES (the libm
code paths it takes); a later run (another build, the test beside this one) copies them
instead of computing them again, and a lock per case lets two runs side by side compute it
once. Unset (the default), every run computes its reference itself. Either way the engine
runs every time and the comparison is the same, file by file and byte by byte.
"""

import fcntl
import hashlib
import math
import os
import platform
import shutil
import subprocess
import sys

PI = 3.141592654


def phase(degrees, distance_beta=0.0):
    a = distance_beta + (degrees * PI) / 180
    return math.cos(a), math.sin(a)


# name, polarization, m, n, u, D, f, R, Cx, Cy, screen, phase (cos, sin), slot before the run
CASES = [
    # The worked TE mode, a general phase, no grid point on the axes through the centre.
    ("ote11", "OTE", 1, 1, 1.84118378134066, 30, 10, 15.5, 15.5, 15.5, 32, phase(30, 1.2), "unset"),
    # m = 0 with the centre on a grid point: the angle rules, the centre point, -J_1.
    ("xte01", "XTE", 0, 1, 3.83170597020751, 30, 15, 12, 12, 12, 25, phase(0), "unset"),
    # A grid-size text that is not whole: header 24.4, grid 24.
    ("otm01", "OTM", 0, 1, 2.40482555769577, 30, 10, 11.5, 11.5, 11.5, 24.4, phase(-45), "0.125"),
    ("xtm11", "XTM", 1, 1, 3.83170597020751, 30, 15, 19.5, 20, 20, 40, phase(100), "unset"),
    # High order: near the centre the orders 19 to 21 have no value and the slot carries.
    ("ote201", "OTE", 20, 1, 22.2191464829013, 30, 100, 31.5, 31.5, 31.5, 64, phase(10), "0.25"),
    # Centre on the grid's edge: columns start near the centre and carry in from the column before.
    ("ote202", "OTE", 20, 2, 27.7121268430748, 30, 100, 31.5, 31.5, 0, 48, phase(200), "unset"),
    # Centre just off a grid point: the series term of the small-argument path.
    ("xtm31", "XTM", 3, 1, 6.38016189592398, 30, 30, 15, 16.00001, 16, 33, phase(75), "unset"),
    # A radius far beyond the grid: no point has a value of orders 19 to 21, every one
    # carries the constants' J_20(u); the longitudinal generator carries too.
    ("xte201", "XTE", 20, 1, 22.2191464829013, 30, 100, 1000, 11.5, 11.5, 24, phase(0), "unset"),
    # A centre on a half cell beside the grid and a whole row: the columns' distances from the
    # centre lie on one side only; points at equal distances share their Bessel values.
    ("otm11", "OTM", 1, 1, 3.83170597020751, 30, 15, 20, -3.5, 10, 24, phase(60), "unset"),
    # A guide partly off the grid: empty columns pass the slot on.
    ("otm21", "OTM", 2, 1, 5.13562230184068, 30, 40, 20, 30, 10, 32, phase(45), "unset"),
    # Cx == Cy off the half and whole cells, R smaller than the screen: no two lines share a
    # distance, yet (i, j) and (j, i) share one radius.
    ("ote31", "OTE", 3, 1, 4.20118894121053, 30, 30, 12.25, 17.3, 17.3, 36, phase(20), "unset"),
    # Cx and Cy apart off the half and whole cells: every point its own radius.
    ("xte11", "XTE", 1, 1, 1.84118378134066, 30, 10, 13, 16.3, 15.8, 33, phase(50), "unset"),
    # Cx == Cy on a half cell, R smaller than the screen, high m: the eightfold sharing, and
    # the points near the centre that give no value carry the slot through shared entries.
    ("xte202", "XTE", 20, 2, 27.7121268430748, 30, 100, 22, 24.5, 24.5, 50, phase(135), "0.5"),
    # The same centre on a whole cell, the longitudinal generator carrying from the first.
    ("xtm201", "XTM", 20, 1, 25.4171408140725, 30, 100, 17, 20, 20, 41, phase(-80), "unset"),
]


def run_text(cmd, env=None):
    """What CMD prints, "slot=unset" or "slot=<repr>"; stops the test if it fails."""
    done = subprocess.run(cmd, capture_output=True, text=True, env=env)
    if done.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), done.stderr))
    return done.stdout


def slot_of(text):
    slot = text.strip().split("=", 1)[1]
    return None if slot == "unset" else float(slot)


def run(cmd, env=None):
    return slot_of(run_text(cmd, env))


def reference_key(reference, options):
    key = hashlib.sha256()
    for script in (os.path.abspath(__file__), reference):
        with open(script, "rb") as source:
            key.update(source.read())
    key.update(repr((options, sys.executable, sys.version, platform.machine(),
                     os.environ.get("GLIBC_TUNABLES"))).encode())
    return key.hexdigest()


def run_reference(reference, options, out, counts):
    """The reference's files of one case into OUT (empty) and its slot."""
    command = [sys.executable, reference] + options
    cache = os.environ.get("TAVORA_REFERENCE_CACHE")
    if not cache:
        counts["computed"] += 1
        return run(command + ["--out", out])
    if not os.path.isabs(cache):
        # Each test runs in its own folder of the build, so a relative one would not be shared.
        sys.exit("TAVORA_REFERENCE_CACHE: %r is not an absolute folder" % cache)
    os.makedirs(cache, exist_ok=True)
    entry = os.path.join(cache, reference_key(reference, options))
    with open(entry + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.isdir(entry):
            counts["reused"] += 1
        else:
            # Written aside and renamed whole, so an entry is never half there.
            staging = entry + ".new"
            shutil.rmtree(staging, ignore_errors=True)
            os.makedirs(os.path.join(staging, "files"))
            text = run_text(command + ["--out", os.path.join(staging, "files")])
            with open(os.path.join(staging, "slot"), "w") as slot_file:
                slot_file.write(text)
            os.rename(staging, entry)
            counts["computed"] += 1
    for file in os.listdir(os.path.join(entry, "files")):
        shutil.copyfile(os.path.join(entry, "files", file), os.path.join(out, file))
    with open(os.path.join(entry, "slot")) as slot_file:
        return slot_of(slot_file.read())


def first_difference(a, b):
    la, lb = a.split(b"\r\n"), b.split(b"\r\n")
    for k, (x, y) in enumerate(zip(la, lb)):
        if x != y:
            return "line %d: %r != %r" % (k + 1, x, y)
    return "length %d != %d lines" % (len(la), len(lb))


def main():
    writer, reference, work = sys.argv[1:4]
    writer_env = dict(os.environ)
    for setting in sys.argv[4:]:
        name, value = setting.split("=", 1)
        writer_env[name] = value
    failures = 0
    counts = {"computed": 0, "reused": 0}
    for case in CASES:
        name, pol, m, n, u, d, f, r, cx, cy, screen, (pc, ps), slot = case
        options = ["--pol", pol, "--m", repr(float(m)), "--n", repr(float(n)), "--u", repr(u),
                   "--diameter", repr(float(d)), "--frequency", repr(float(f)), "--radius", repr(float(r)),
                   "--cx", repr(float(cx)), "--cy", repr(float(cy)), "--screen", repr(float(screen)),
                   "--phase-cos", repr(pc), "--phase-sin", repr(ps), "--name", name + ".pfc", "--slot", slot]
        dirs = {}
        for label in ("reference", "threads1", "threads2", "threads4", "kept", "tableonly", "unshared"):
            path = os.path.join(work, name, label)
            shutil.rmtree(path, ignore_errors=True)
            os.makedirs(path)
            dirs[label] = path
        slots = {
            "reference": run_reference(reference, options, dirs["reference"], counts),
            "threads1": run([writer] + options + ["--out", dirs["threads1"], "--threads", "1"], writer_env),
            "threads2": run([writer] + options + ["--out", dirs["threads2"], "--threads", "2"], writer_env),
            "threads4": run([writer] + options + ["--out", dirs["threads4"], "--threads", "4"], writer_env),
            "kept": run([writer] + options + ["--out", dirs["kept"], "--threads", "4", "--share", "kept"], writer_env),
            "tableonly": run([writer] + options + ["--out", dirs["tableonly"], "--threads", "2", "--share", "table"],
                             writer_env),
            "unshared": run([writer] + options + ["--out", dirs["unshared"], "--threads", "4", "--share", "none"],
                            writer_env),
        }
        expected_files = sorted(os.listdir(dirs["reference"]))
        for label in ("threads1", "threads2", "threads4", "kept", "tableonly", "unshared"):
            files = sorted(os.listdir(dirs[label]))
            if files != expected_files:
                print("%s %s: files %s, expected %s" % (name, label, files, expected_files))
                failures += 1
                continue
            for file in files:
                want = open(os.path.join(dirs["reference"], file), "rb").read()
                got = open(os.path.join(dirs[label], file), "rb").read()
                if want != got:
                    print("%s %s %s: %s" % (name, label, file, first_difference(want, got)))
                    failures += 1
            if slots[label] != slots["reference"]:
                print("%s %s: slot %r, expected %r" % (name, label, slots[label], slots["reference"]))
                failures += 1
        print("%-8s %s" % (name, "ok" if failures == 0 else "differs"))
    print("reference: %d cases computed here, %d from %s" % (
        counts["computed"], counts["reused"], os.environ.get("TAVORA_REFERENCE_CACHE") or "no cache"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
