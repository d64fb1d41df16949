#!/usr/bin/env python3
"""decompose reads the field as the users' tools write it: a run's .vti loaded by VTK's own
XML reader and saved again by VTK's XML writer in each of its layouts, and the run's .npy
files saved again by numpy in Fortran order and as complex128, give the table of the
original export digit for digit (the values are the same floats; VTK's ascii prints a float
with the digits that give it back). A file VTK compressed with lz4 or wrote big-endian is
refused, naming the file, with exit status 1.

usage: decompose_reads.py TAVORA_CALC
Exit status 0 passed, 1 failed, 77 skipped (VTK's or NumPy's Python module is not installed).
"""

import subprocess
import sys
import tempfile
from pathlib import Path

try:
    import numpy as np
    from vtkmodules.util.numpy_support import numpy_to_vtk, vtk_to_numpy
    from vtkmodules.vtkIOXML import vtkXMLImageDataReader, vtkXMLImageDataWriter
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

TOOL = sys.argv[1]
# TE21 with an X variant and a phase, so that every value has a real and an imaginary part and
# EX differs from EY, in a 20 mm guide at 30 GHz on 48 x 48 cells with the axis off the
# diagonal (a transposed grid would not give the same table).
N, D, F, R, CX, CY = 48, 20.0, 30.0, 22.0, 23.5, 24.0
NAME = "xte21"
RUN = ["calc", "--pol", "XTE", "--m", "2", "--n", "1", "--diameter", str(D), "--frequency", str(F),
       "--grid", str(N), "--radius", str(R), "--cx", str(CX), "--cy", str(CY), "--phase=-40",
       "--export", "vtk,npy"]
CELL = repr(D / (2 * R))
GUIDE = ["--diameter", str(D), "--frequency", str(F)]
NPY_GRID = ["--cell-mm", CELL, "--center", f"{CX},{CY}"]


def resave(source, target, mode):
    """The image of `source` saved again by VTK's XML writer in one of its layouts."""
    reader = vtkXMLImageDataReader()
    reader.SetFileName(str(source))
    reader.Update()
    image = reader.GetOutput()
    if mode == "float64":
        # As a program that computes in doubles saves the arrays back: the same values, Float64.
        for name in ("EX", "EY"):
            values = vtk_to_numpy(image.GetPointData().GetArray(name)).astype(np.float64)
            array = numpy_to_vtk(values, deep=True)
            array.SetName(name)
            image.GetPointData().RemoveArray(name)
            image.GetPointData().AddArray(array)
    writer = vtkXMLImageDataWriter()
    if mode == "pieces":
        # Through the pipeline, so that each piece is a part of the extent (sharing its edges).
        writer.SetInputConnection(reader.GetOutputPort())
    else:
        writer.SetInputData(image)
    writer.SetFileName(str(target))
    setup = {
        "default": lambda: None,  # appended, base64, zlib-compressed, UInt32 headers
        "raw-zlib": lambda: writer.SetEncodeAppendedData(False),
        "raw": lambda: (writer.SetEncodeAppendedData(False), writer.SetCompressorTypeToNone()),
        "base64": lambda: writer.SetCompressorTypeToNone(),
        "inline-zlib": writer.SetDataModeToBinary,
        "inline": lambda: (writer.SetDataModeToBinary(), writer.SetCompressorTypeToNone()),
        "ascii": writer.SetDataModeToAscii,
        "uint64-zlib": writer.SetHeaderTypeToUInt64,
        "uint64-raw": lambda: (writer.SetHeaderTypeToUInt64(), writer.SetEncodeAppendedData(False)),
        "uint64-inline": lambda: (writer.SetHeaderTypeToUInt64(), writer.SetDataModeToBinary()),
        # Small blocks: the compressed arrays span many blocks and end in a partial one.
        "zlib-blocks": lambda: (writer.SetEncodeAppendedData(False), writer.SetBlockSize(4000)),
        "pieces": lambda: (writer.SetNumberOfPieces(3), writer.SetEncodeAppendedData(False)),
        "float64": lambda: None,
        "lz4": writer.SetCompressorTypeToLZ4,
        "big-endian": writer.SetByteOrderToBigEndian,
    }
    setup[mode]()
    if not writer.Write():
        raise RuntimeError(f"VTK could not write {target}")


def main():
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as name:
        folder = Path(name)
        subprocess.run([TOOL, *RUN, "--out", str(folder)], capture_output=True, text=True, check=True)

        def decompose(*files, grid=()):
            return subprocess.run([TOOL, "decompose", *map(str, files), *GUIDE, *grid],
                                  capture_output=True, text=True)

        original = decompose(folder / f"{NAME}.vti")
        table = original.stdout
        check(original.returncode == 0 and table.count("\n") > 5, f"the export: {original.stderr}")
        check(table.splitlines()[1].startswith("TE,2,1,X,"), f"the export's first row: {table[:200]}")
        npy = decompose(folder / f"{NAME}.ex.npy", folder / f"{NAME}.ey.npy", grid=NPY_GRID)
        check(npy.returncode == 0 and npy.stdout == table, f"the export's .npy files: {npy.stderr}")

        for mode in ("default", "raw-zlib", "raw", "base64", "inline-zlib", "inline", "ascii", "uint64-zlib",
                     "uint64-raw", "uint64-inline", "zlib-blocks", "pieces", "float64"):
            saved = folder / "vtk" / f"{mode}.vti"
            saved.parent.mkdir(exist_ok=True)
            resave(folder / f"{NAME}.vti", saved, mode)
            got = decompose(saved)
            check(got.returncode == 0, f"{mode}: exit {got.returncode}: {got.stderr.strip()}")
            check(got.stdout == table, f"{mode}: a table other than the export's:\n{got.stdout[:300]}")

        # Refused by name, with exit status 1 and nothing on stdout.
        for mode, said in (("lz4", "compressed with lz4, which decompose does not read"),
                           ("big-endian", "big-endian")):
            saved = folder / "vtk" / f"{mode}.vti"
            resave(folder / f"{NAME}.vti", saved, mode)
            got = decompose(saved)
            check(got.returncode == 1 and got.stdout == "" and f"{saved}: {said}" in got.stderr,
                  f"{mode}: exit {got.returncode}, said {got.stderr.strip()!r}")

        # numpy's own files of the same [i, j] values: Fortran order (the memory of the
        # transposed array), complex128, and both.
        ex, ey = (np.load(folder / f"{NAME}.{c}.npy") for c in ("ex", "ey"))
        check(ex.dtype == np.complex64 and ex.flags.c_contiguous, f"the export's .npy: {ex.dtype}")
        variants = {
            "fortran": np.asfortranarray,
            "transposed": lambda a: a.T.copy().T,  # what saving a transposed [j, i] array's .T writes
            "complex128": lambda a: a.astype(np.complex128),
            "fortran128": lambda a: np.asfortranarray(a.astype(np.complex128)),
        }
        for label, make in variants.items():
            for c, a in (("ex", ex), ("ey", ey)):
                b = make(a)
                np.save(folder / f"{label}.{c}.npy", b)
                check(np.array_equal(np.load(folder / f"{label}.{c}.npy"), a), f"{label}: numpy changed the values")
            header = (folder / f"{label}.ex.npy").read_bytes()[:128]
            want_fortran = label != "complex128"
            check((b"'fortran_order': True" in header) == want_fortran, f"{label}: header {header!r}")
            got = decompose(folder / f"{label}.ex.npy", folder / f"{label}.ey.npy", grid=NPY_GRID)
            check(got.returncode == 0, f"{label}: exit {got.returncode}: {got.stderr.strip()}")
            check(got.stdout == table, f"{label}: a table other than the export's:\n{got.stdout[:300]}")

        np.save(folder / "big.ex.npy", ex.astype(">c8"))
        got = decompose(folder / "big.ex.npy", folder / f"{NAME}.ey.npy", grid=NPY_GRID)
        check(got.returncode == 1 and f"big.ex.npy: its values are big-endian ('>c8')" in got.stderr,
              f"big-endian .npy: exit {got.returncode}, said {got.stderr.strip()!r}")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
