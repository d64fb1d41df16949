#!/usr/bin/env python3
"""A plain run (no --export, no --preview) holds no whole grid: its peak resident set stays
within 64 MiB, where keeping four grids to write their files and EX and EY for the unit-power
sum took twice that at this N. The run still checks the unit power.

    plain_run_memory.py TAVORA_CALC
"""
import os
import shutil
import sys
import tempfile

N = 1536  # the kept grids and EX and EY took 72 MiB here, with the program beside them
LIMIT_KIB = 64 * 1024


def main():
    calc = sys.argv[1]
    base = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    work = tempfile.mkdtemp(prefix="plain_run_memory.", dir=base)
    try:
        c = repr((N - 1) / 2)
        args = [calc, "calc", "--pol", "OTE", "--m", "1", "--n", "1", "--diameter", "30", "--frequency", "10",
                "--grid", str(N), "--radius", c, "--cx", c, "--cy", c, "--phase", "37", "--threads", "4",
                "--out", work]
        log = os.path.join(work, "log.txt")
        with open(log, "wb") as out:
            pid = os.posix_spawn(calc, args, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, out.fileno(), 1),
                                                                     (os.POSIX_SPAWN_DUP2, out.fileno(), 2)])
            _, status, usage = os.wait4(pid, 0)
        text = open(log, encoding="utf-8", errors="replace").read()
        if os.waitstatus_to_exitcode(status) != 0:
            print("the run failed: " + text)
            return 1
        if "unit power: 1.0000 (within 1%)" not in text:
            print("the run did not check its unit power: " + text)
            return 1
        peak = usage.ru_maxrss  # KiB on Linux
        print("peak resident set %.1f MiB at N = %d (limit %d MiB)" % (peak / 1024, N, LIMIT_KIB // 1024))
        if peak > LIMIT_KIB:
            print("a plain run grew with N: %.1f MiB" % (peak / 1024))
            return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
