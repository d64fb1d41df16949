"""decompose_intensity against the tool and against the mixture its images were made of."""

import os
import subprocess

import numpy as np
import pytest

import tavora

TOOL = os.environ.get("TAVORA_CALC")
GUIDE = dict(diameter_mm=40, frequency_ghz=170, grid=64, radius=31.5, cx=31.5, cy=31.5)
PARTS = [("OTE", 22, 6, 0.9, 0.0), ("XTE", 21, 6, 0.07, 40.0), ("OTE", 23, 6, 0.03, -120.0)]
MODES = "TE22,6 TE21,6 TE23,6"


def mixture(distance_mm):
    """|E_x|^2 and |E_y|^2 of the mixture at a run's Distance, laid out as the maps are."""
    ex = ey = 0
    for pol, m, n, power, phase in PARTS:
        maps = tavora.field_maps(pol, m, n, phase_deg=phase, distance_mm=distance_mm, **GUIDE)
        ex = ex + np.sqrt(power) * maps.ex.astype(complex)
        ey = ey + np.sqrt(power) * maps.ey.astype(complex)
    return abs(ex) ** 2, abs(ey) ** 2, maps.cell_mm


def fit(images, components=False):
    cell = mixture(0)[2]
    return tavora.decompose_intensity(images, [0, -50, -110], diameter_mm=40, frequency_ghz=170, cell_mm=cell,
                                      cx=31.5, cy=31.5, modes=MODES, components=components)


@pytest.mark.parametrize("components", [False, True])
def test_the_mixture_comes_back_from_its_images(components):
    planes = [mixture(d) for d in (0, 50, 110)]
    images = [(x, y) for x, y, _ in planes] if components else [x + y for x, y, _ in planes]
    result = fit(images, components)
    rows = {(r["polarization"], r["m"], r["n"]): r for r in result["modes"]}
    for pol, m, n, power, phase in PARTS:
        assert rows[(pol, m, n)]["fraction"] == pytest.approx(power, abs=1e-4)
        assert rows[(pol, m, n)]["phase_deg"] == pytest.approx(phase, abs=0.1)
    assert result["converged"]
    assert max(result["plane_residual"]) < 1e-3
    group = rows[("OTE", 22, 6)]["group"]
    assert result["group_fraction"][group - 1] == pytest.approx(0.9, abs=1e-4)


def test_bad_images_and_modes_raise_value_error():
    image = mixture(0)[0]
    with pytest.raises(ValueError, match="two planes or more"):
        tavora.decompose_intensity([image], [0], diameter_mm=40, frequency_ghz=170, cell_mm=0.635, cx=31.5, cy=31.5,
                                   modes=MODES)
    with pytest.raises(ValueError, match="TE99,1 does not propagate"):
        tavora.decompose_intensity([image, image], [0, 1], diameter_mm=40, frequency_ghz=170, cell_mm=0.635, cx=31.5,
                                   cy=31.5, modes="TE99,1")


@pytest.mark.skipif(not TOOL, reason="TAVORA_CALC names no tavora-calc")
def test_the_module_and_the_tool_agree(tmp_path):
    planes = [mixture(d) for d in (0, 50, 110)]
    files = []
    for k, (x, y, cell) in enumerate(planes):
        files.append(str(tmp_path / f"p{k}.npy"))
        np.save(files[-1], (x + y).T)  # the files are [i, j]
    out = subprocess.run([TOOL, "decompose", "--intensity", *files, "--distances=0,-50,-110", "--modes", MODES,
                          "--diameter", "40", "--frequency", "170", "--cell-mm", repr(cell), "--center", "31.5,31.5"],
                         check=True, capture_output=True, text=True).stdout
    tool = {}
    for line in out.splitlines()[1:]:
        f = line.split(",")
        if f[0] in ("TE", "TM"):
            tool[(f[3] + f[0], int(f[1]), int(f[2]))] = float(f[7])
    module = fit([x + y for x, y, _ in planes])
    for r in module["modes"]:
        assert tool[(r["polarization"], r["m"], r["n"])] == pytest.approx(r["fraction"], rel=1e-9, abs=1e-12)
