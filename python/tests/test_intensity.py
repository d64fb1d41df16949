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


def outside_images(model, distances_mm, half_width_mm=35.0, components=False):
    """|E|^2 of the mixture radiated from the open end to planes in front of it, on a grid of 0.5 mm
    around the axis (the axis between the middle four points), laid out as the maps are."""
    guide = dict(diameter_mm=40, frequency_ghz=170, grid=88, radius=40, cx=43.5, cy=43.5)
    parts = [0, 0, 0, 0]
    for pol, m, n, power, phase in PARTS:
        maps = tavora.field_maps(pol, m, n, phase_deg=phase, **guide)
        for k, name in enumerate(("ex", "ey", "hx", "hy")):
            parts[k] = parts[k] + np.sqrt(power) * getattr(maps, name).astype(complex)
    out = tavora.radiate(tuple(parts), frequency_ghz=170, cell_mm=0.5, cx=43.5, cy=43.5, model=model,
                         z_mm=distances_mm, padding=480)
    images = []
    for plane in out["planes"]:
        keep_x = np.abs(plane["x_mm"]) < half_width_mm
        keep_y = np.abs(plane["y_mm"]) < half_width_mm
        ix, iy = (abs(plane[name][np.ix_(keep_y, keep_x)]) ** 2 for name in ("ex", "ey"))
        images.append((ix, iy) if components else ix + iy)
    return images


@pytest.mark.parametrize("model,components", [("flanged", False), ("huygens", False), ("flanged", True)])
def test_the_mixture_comes_back_from_images_in_front_of_the_open_end(model, components):
    images = outside_images(model, [0.0, 10.0], components=components)
    assert np.shape(images[0])[-2:] == (140, 140)
    result = tavora.decompose_intensity(images, [0, 10], diameter_mm=40, frequency_ghz=170, cell_mm=0.5, cx=69.5,
                                        cy=69.5, modes=MODES, outside=model, components=components)
    rows = {(r["polarization"], r["m"], r["n"]): r for r in result["modes"]}
    for pol, m, n, power, phase in PARTS:
        assert rows[(pol, m, n)]["fraction"] == pytest.approx(power, abs=0.01)
        assert rows[(pol, m, n)]["phase_deg"] == pytest.approx(phase, abs=2)
    assert min(result["coverage"]) > 0.95
    assert result["padding"] >= 3 * 140


def test_outside_takes_a_model_and_planes_in_front_of_the_open_end():
    image = np.ones((140, 140))
    common = dict(diameter_mm=40, frequency_ghz=170, cell_mm=0.5, cx=69.5, cy=69.5, modes=MODES)
    with pytest.raises(ValueError, match="outside takes 'flanged' or 'huygens'"):
        tavora.decompose_intensity([image, image], [0, 10], outside="flat", **common)
    with pytest.raises(ValueError, match="distances_mm: outside the guide"):
        tavora.decompose_intensity([image, image], [0, -10], outside="flanged", **common)
