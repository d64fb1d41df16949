#!/usr/bin/env python3
"""The compressed .vti, the HDF5 file, the phase series and the volume as their readers see
them: VTK's XML reader gets every array of the compressed .vti equal to the raw one's, and
the volume's slice 0 equal to the run's own maps with the slices' spacing along z; h5py reads
the HDF5 file in SI units, each component 1000 times the .npy's values and the mesh the
grid's coordinates in metres; ParaView's pvbatch (under Xvfb) plays the .pvd's frames and
opens the compressed .vti and the volume.

usage: series_readers.py TAVORA_CALC
Exit status 0 passed, 1 failed, 77 skipped (VTK's Python module, h5py or NumPy is missing;
ParaView's part alone is skipped when pvbatch or xvfb-run is).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

try:
    import h5py
    import numpy as np
    from vtkmodules.util.numpy_support import vtk_to_numpy
    from vtkmodules.vtkIOXML import vtkXMLImageDataReader
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

TOOL = sys.argv[1]
# A TE mode off the screen's centre, at a phase: the E dump has an empty z axis.
N, CX, CY = 36, 17.0, 18.5
RUN = ["calc", "--pol", "OTE", "--m", "2", "--n", "1", "--diameter", "30", "--frequency", "15",
       "--grid", str(N), "--radius", "16.5", "--cx", str(CX), "--cy", str(CY), "--phase=20",
       "--export", "vtk,npy,vtkz,h5", "--phases", "4", "--volume", "9,5"]
COMPONENTS = ["ex", "ey", "hx", "hy", "hz"]

PVBATCH_SCRIPT = """
import sys
from paraview import servermanager
from paraview.simple import PVDReader, XMLImageDataReader
from vtkmodules.util.numpy_support import vtk_to_numpy
folder = sys.argv[1]
series = PVDReader(FileName=folder + "/ote21.pvd")
series.UpdatePipeline()
times = list(series.TimestepValues)
assert times == [0.0, 90.0, 180.0, 270.0], times
frames = []
for t in times:
    series.UpdatePipeline(t)
    data = servermanager.Fetch(series)
    frames.append(vtk_to_numpy(data.GetPointData().GetArray("EX")).copy())
largest = abs(frames[0]).max()
assert largest > 0
for k in range(2):  # half a period later the field is the opposite one, a quarter later another
    assert abs(frames[k + 2] + frames[k]).max() < 1e-5 * largest, k
    assert abs(frames[k + 1] - frames[k]).max() > 0.1 * largest, k
for name, points in (("ote21.zlib.vti", 36 * 36), ("ote21.volume.vti", 36 * 36 * 5)):
    image = XMLImageDataReader(FileName=[folder + "/" + name])
    image.UpdatePipeline()
    assert image.GetDataInformation().GetNumberOfPoints() == points, name
    assert "E" in image.PointData.keys() and "HZ" in image.PointData.keys(), name
print("pvbatch: ok")
"""


def read_vti(path):
    reader = vtkXMLImageDataReader()
    reader.SetFileName(str(path))
    reader.Update()
    image = reader.GetOutput()
    if image.GetNumberOfPoints() == 0:
        raise AssertionError(f"{path} reads as empty")
    return image


def arrays(image):
    data = image.GetPointData()
    return {data.GetArrayName(k): vtk_to_numpy(data.GetArray(k)) for k in range(data.GetNumberOfArrays())}


def check_vtk(folder):
    raw = arrays(read_vti(folder / "ote21.vti"))
    packed = arrays(read_vti(folder / "ote21.zlib.vti"))
    assert sorted(raw) == sorted(packed) == ["E", "EX", "EY", "H", "HX", "HY", "HZ"], sorted(packed)
    for name, values in raw.items():
        assert np.array_equal(values, packed[name]), name
    volume = read_vti(folder / "ote21.volume.vti")
    assert volume.GetDimensions() == (N, N, 5), volume.GetDimensions()
    assert abs(volume.GetSpacing()[2] - 9 / 4) < 1e-12, volume.GetSpacing()
    slices = arrays(volume)
    for name, values in raw.items():
        assert np.array_equal(slices[name][: N * N], values), f"slice 0 of {name}"
        assert not np.array_equal(slices[name][N * N: 2 * N * N], values), f"slice 1 of {name}"


def check_h5(folder):
    grid = json.loads((folder / "ote21.json").read_text())["grid"]
    with h5py.File(folder / "ote21.h5", "r") as f:
        for c in COMPONENTS:
            npy = np.load(folder / f"ote21.{c}.npy")
            kilo = np.float32(1000)
            assert np.array_equal(f[f"{c}.r"][()], npy.real * kilo), c
            assert np.array_equal(f[f"{c}.i"][()], npy.imag * kilo), c
            unit = "V/m" if c.startswith("e") else "A/m"
            assert f[f"{c}.r"].attrs["units"].startswith(unit), f[f"{c}.r"].attrs["units"]
        dump = f["FieldData/FD/f0_real"][()] + 1j * f["FieldData/FD/f0_imag"][()]
        assert dump.shape == (3, 1, N, N), dump.shape
        ex = np.load(folder / "ote21.ex.npy") * np.float32(1000)
        assert np.array_equal(dump[0, 0], ex.T), "the dump's x runs fastest"
        assert not dump[2].any(), "a TE mode has no EZ"
        assert f["FieldData/FD/f0_real"].attrs["frequency"][0] == 15e9
        cell, origin = grid["cell"], grid["origin"]
        x = (origin[0] + np.arange(N) * cell) / 1000
        y = (origin[1] + np.arange(N) * cell) / 1000
        assert np.allclose(f["Mesh/x"][()], x, rtol=0, atol=1e-15), f["Mesh/x"][:3]
        assert np.allclose(f["Mesh/y"][()], y, rtol=0, atol=1e-15), f["Mesh/y"][:3]
        assert list(f["Mesh/z"][()]) == [0.0]
        attrs = f.attrs
        assert attrs["Mode"] == "OTE21" and attrs["Polarization"] == "OTE", dict(attrs)
        assert attrs["FrequencyHz"] == 15e9 and attrs["DiameterM"] == 0.03, dict(attrs)
        assert attrs["EUnits"] == "V/m r.m.s. for 1 W" and attrs["CoordinateUnits"] == "m", dict(attrs)
        assert abs(attrs["PhaseDegrees"] - 20) < 1e-6 and abs(attrs["UnitPower"] - 1) < 0.02, dict(attrs)
        assert abs(attrs["CellM"] - cell / 1000) < 1e-18 and attrs["CenterXCells"] == CX, dict(attrs)


def check_paraview(folder):
    pvbatch, xvfb = shutil.which("pvbatch"), shutil.which("xvfb-run")
    if not pvbatch or not xvfb:
        print("pvbatch part skipped: pvbatch or xvfb-run is missing")
        return
    script = folder / "pvcheck.py"
    script.write_text(PVBATCH_SCRIPT)
    # ParaView's own Python, not a virtual environment's.
    env = {"PATH": "/usr/bin:/bin", "HOME": str(folder)}
    done = subprocess.run([xvfb, "-a", pvbatch, str(script), str(folder)], capture_output=True, text=True,
                          env=env, timeout=240)
    if "No module named 'paraview'" in done.stderr:
        print("pvbatch part skipped: ParaView's Python module (python3-paraview) is missing")
        return
    if done.returncode != 0 or "pvbatch: ok" not in done.stdout:
        raise AssertionError(f"pvbatch failed ({done.returncode}):\n{done.stdout}\n{done.stderr[-2000:]}")


def main():
    with tempfile.TemporaryDirectory() as name:
        folder = Path(name)
        subprocess.run([TOOL, *RUN, "--out", name], capture_output=True, text=True, check=True)
        check_vtk(folder)
        check_h5(folder)
        check_paraview(folder)
    print("ok")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (AssertionError, subprocess.CalledProcessError) as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)
