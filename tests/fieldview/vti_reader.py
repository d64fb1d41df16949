#!/usr/bin/env python3
"""The .vti export read by VTK's own reader: every value equals the .npy of the same run,
the bounds are the guide's in mm around its centre, and the field data is the run's.

usage: vti_reader.py TAVORA_CALC
Exit status 0 passed, 1 failed, 77 skipped (VTK's or NumPy's Python module is not installed).
"""

import subprocess
import sys
import tempfile
from pathlib import Path

try:
    import numpy as np
    from vtkmodules.util.numpy_support import vtk_to_numpy
    from vtkmodules.vtkIOXML import vtkXMLImageDataReader
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

TOOL = sys.argv[1]
# A TM mode (EZ, no HZ) off the screen's centre, at a phase, on a grid that is not square in
# its guide: every number of the geometry differs.
N, D, R, CX, CY = 40, 40.0, 17.5, 19.0, 21.5
RUN = ["calc", "--pol", "XTM", "--m", "2", "--n", "1", "--diameter", str(D), "--frequency", "12.5",
       "--grid", str(N), "--radius", str(R), "--cx", str(CX), "--cy", str(CY), "--phase=-30",
       "--export", "vtk,npy"]


def main():
    with tempfile.TemporaryDirectory() as folder:
        out = subprocess.run([TOOL, *RUN, "--out", folder], capture_output=True, text=True, check=True).stdout
        reader = vtkXMLImageDataReader()
        reader.SetFileName(str(Path(folder) / "xtm21.vti"))
        reader.Update()
        image = reader.GetOutput()
        failures = []

        def check(ok, what):
            if not ok:
                failures.append(what)

        check(image.GetDimensions() == (N, N, 1), f"dimensions {image.GetDimensions()}")
        cell = D / (2 * R)
        bounds = image.GetBounds()
        want = (-CX * cell, (N - 1 - CX) * cell, -CY * cell, (N - 1 - CY) * cell, 0.0, 0.0)
        check(all(abs(a - b) < 1e-12 for a, b in zip(bounds, want)), f"bounds {bounds}, not {want}")
        point_data = image.GetPointData()
        names = [point_data.GetArrayName(k) for k in range(point_data.GetNumberOfArrays())]
        check(names == ["EX", "EY", "EZ", "HX", "HY"], f"arrays {names}")
        for name in names:
            array = vtk_to_numpy(point_data.GetArray(name))  # (N * N, 2), x fastest
            check(array.dtype == np.float32 and array.shape == (N * N, 2), f"{name}: {array.dtype} {array.shape}")
            npy = np.load(Path(folder) / f"xtm21.{name.lower()}.npy")  # [i, j]
            pairs = np.stack([npy.real, npy.imag], axis=-1).transpose(1, 0, 2).reshape(N * N, 2)
            check(np.array_equal(array.view(np.uint32), pairs.astype(np.float32).view(np.uint32)),
                  f"{name}: values differ from the .npy")

        field = image.GetFieldData()
        def number(name):
            return field.GetArray(name).GetValue(0)
        check(number("FrequencyGHz") == 12.5 and number("DiameterMm") == D, "frequency or diameter")
        check(abs(number("PhaseDegrees") + 30) < 1e-6, f"phase {number('PhaseDegrees')}")
        power = number("UnitPower")
        check(f"unit power: {power:.4f}" in out, f"UnitPower {power} is not the tool's ({out.strip()})")
        mode = field.GetAbstractArray("Mode")
        check(mode is not None and mode.GetValue(0) == "XTM21", "Mode")

        for f in failures:
            print("FAIL:", f)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
