#!/usr/bin/env python3
"""The .vti export read by VTK's own reader: every value equals the .npy of the same run,
the bounds are the guide's in mm around its centre, the field data is the run's with its
units, every complex array's components are named Re and Im and carry their units, and the
vectors E and H are the real parts of the components. The JSON beside the .npy files parses
and says what they are: their names, dtypes and shapes, the grid the .vti has, the inputs.

usage: vti_reader.py TAVORA_CALC
Exit status 0 passed, 1 failed, 77 skipped (VTK's or NumPy's Python module is not installed).
"""

import json
import subprocess
import sys
import tempfile
from pathlib import Path

try:
    import numpy as np
    from vtkmodules.util.numpy_support import vtk_to_numpy
    from vtkmodules.vtkCommonCore import vtkDataArray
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
        every = [point_data.GetArrayName(k) for k in range(point_data.GetNumberOfArrays())]
        check(every == ["EX", "EY", "EZ", "HX", "HY", "E", "H"], f"arrays {every}")
        names = [name for name in every if len(name) == 2]

        def units(array):
            return array.GetInformation().Get(vtkDataArray.UNITS_LABEL())

        e_units, h_units = "V/mm r.m.s. for 1 W", "A/mm r.m.s. for 1 W"
        complex_parts = {}
        for name in names:
            vtk_array = point_data.GetArray(name)
            check((vtk_array.GetComponentName(0), vtk_array.GetComponentName(1)) == ("Re", "Im"),
                  f"{name}: components {vtk_array.GetComponentName(0)}, {vtk_array.GetComponentName(1)}")
            check(units(vtk_array) == (e_units if name[0] == "E" else h_units), f"{name}: units {units(vtk_array)}")
            array = vtk_to_numpy(vtk_array)  # (N * N, 2), x fastest
            complex_parts[name] = array
            check(array.dtype == np.float32 and array.shape == (N * N, 2), f"{name}: {array.dtype} {array.shape}")
            npy = np.load(Path(folder) / f"xtm21.{name.lower()}.npy")  # [i, j]
            pairs = np.stack([npy.real, npy.imag], axis=-1).transpose(1, 0, 2).reshape(N * N, 2)
            check(np.array_equal(array.view(np.uint32), pairs.astype(np.float32).view(np.uint32)),
                  f"{name}: values differ from the .npy")

        # The vectors at the run's phase: the Re of each component, 0 for HZ of a TM mode.
        check(point_data.GetVectors() is not None and point_data.GetVectors().GetName() == "E", "active vectors")
        zero = np.zeros(N * N, dtype=np.float32)
        for vector, axes, want_units in (("E", ("EX", "EY", "EZ"), e_units), ("H", ("HX", "HY", None), h_units)):
            vtk_array = point_data.GetArray(vector)
            check(vtk_array is not None and vtk_array.GetNumberOfComponents() == 3, f"{vector}: not a vector")
            if vtk_array is None:
                continue
            check(units(vtk_array) == want_units, f"{vector}: units {units(vtk_array)}")
            values = vtk_to_numpy(vtk_array)
            for axis, code in enumerate(axes):
                want = complex_parts[code][:, 0] if code else zero
                check(np.array_equal(values[:, axis].view(np.uint32), want.view(np.uint32)),
                      f"{vector}[{axis}] is not Re {code}")
        check(np.any(complex_parts["EX"][:, 0] != 0) and np.any(complex_parts["EZ"][:, 0] != 0), "a field of zeros")

        field = image.GetFieldData()
        def number(name):
            return field.GetArray(name).GetValue(0)
        check(number("FrequencyGHz") == 12.5 and number("DiameterMm") == D, "frequency or diameter")
        check(abs(number("PhaseDegrees") + 30) < 1e-6, f"phase {number('PhaseDegrees')}")
        power = number("UnitPower")
        check(f"unit power: {power:.4f}" in out, f"UnitPower {power} is not the tool's ({out.strip()})")
        mode = field.GetAbstractArray("Mode")
        check(mode is not None and mode.GetValue(0) == "XTM21", "Mode")
        inputs = {"AzimuthalModeNumber": 2, "RadialModeNumber": 1, "GridSize": N, "RadiusCells": R,
                  "CenterXCells": CX, "CenterYCells": CY, "CellMm": cell}
        for name, want in inputs.items():
            check(field.GetArray(name) is not None and number(name) == want, f"{name}")
        check(units(field.GetArray("FrequencyGHz")) == "GHz" and units(field.GetArray("CellMm")) == "mm",
              "field data units")
        for name, want in (("Polarization", "XTM"), ("EUnits", e_units), ("HUnits", h_units),
                           ("CoordinateUnits", "mm")):
            text = field.GetAbstractArray(name)
            check(text is not None and text.GetValue(0) == want, f"{name}: {text and text.GetValue(0)}")

        # The JSON beside the .npy files.
        sidecar = json.loads((Path(folder) / "xtm21.json").read_text())
        files = sidecar["files"]
        check([f["component"] for f in files] == ["EX", "EY", "EZ", "HX", "HY"], "JSON components")
        for f in files:
            npy = np.load(Path(folder) / f["file"])
            check(f["file"] == f"xtm21.{f['component'].lower()}.npy", f"JSON file {f['file']}")
            check(np.dtype(f["dtype"]) == npy.dtype and tuple(f["shape"]) == npy.shape,
                  f"{f['file']}: JSON says {f['dtype']} {f['shape']}, the file is {npy.dtype} {npy.shape}")
            check(f["axes"] == ["i", "j"] and f["units"] == (e_units if f["field"] == "E" else h_units),
                  f"{f['file']}: axes or units")
        grid = sidecar["grid"]
        check(tuple(grid["origin"]) == image.GetOrigin()[:2] and grid["cell"] == image.GetSpacing()[0],
              f"JSON grid {grid} against the .vti's origin {image.GetOrigin()} and spacing {image.GetSpacing()}")
        check(grid["axes"] == {"i": "x", "j": "y"} and grid["units"] == "mm", "JSON axes")
        run = sidecar["run"]
        for name in ["UnitPower", "FrequencyGHz", "DiameterMm", "EigenValue", "PhaseDegrees", *inputs]:
            check(run.get(name) == number(name), f"JSON {name} {run.get(name)} against the .vti's {number(name)}")
        check(run.get("Mode") == "XTM21" and run.get("EUnits") == e_units, "JSON texts")
        check(sidecar["units"].get("FrequencyGHz") == "GHz", "JSON units")

        for f in failures:
            print("FAIL:", f)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
