"""FieldMaps.field_at: the mode at any points, against the maps and the tool's field files."""

import os
import subprocess

import numpy as np
import pytest

import tavora

TOOL = os.environ.get("TAVORA_CALC")


def bits(array):
    return np.ascontiguousarray(array).view(np.uint32)


# A TE mode filling its grid at a phase, a TM mode off the centre of a larger grid, and a
# rotating mode (its two variants combined as the maps combine them).
RUNS = [
    dict(pol="OTE", m=1, n=1, diameter_mm=30, frequency_ghz=10, grid=48, radius=23.5, cx=23.5, cy=23.5,
         phase_deg=35),
    dict(pol="XTM", m=2, n=1, diameter_mm=37.3, frequency_ghz=16, grid=50, radius=21.7, cx=23.37, cy=26.1,
         distance_mm=3.5),
    dict(pol="OTE", m=3, n=2, diameter_mm=30, frequency_ghz=45, grid=40, radius=19.5, cx=19.5, cy=19.5,
         rotating="co"),
]


@pytest.mark.parametrize("run", RUNS, ids=lambda r: r["pol"] + str(r["m"]) + r.get("rotating", ""))
def test_grid_points_give_the_maps(run):
    maps = tavora.field_maps(**run)
    x, y = np.meshgrid(maps.x_mm, maps.y_mm)
    files = maps.field_at(x, y, as_files=True)
    exact = maps.field_at(x, y)
    for code in maps.components:
        key = code.lower()
        assert files[key].dtype == np.complex64 and exact[key].dtype == np.complex128
        # What the files hold, bit for bit, [j, i] as the maps are.
        assert np.array_equal(bits(files[key]), bits(maps[code])), code
        # The formula's double: the maps' float32 roundings and 7 digits away, no more.
        largest = np.abs(maps[code]).max()
        assert np.abs(exact[key] - maps[code]).max() <= 1e-6 * largest, code
        assert not np.array_equal(exact[key], maps[code].astype(np.complex128)), code
    absent = "hz" if "EZ" in maps.components else "ez"
    assert not np.any(exact[absent]) and exact[absent].shape == x.shape


def test_the_tools_files_at_grid_points(tmp_path):
    if not TOOL:
        pytest.skip("TAVORA_CALC names no tavora-calc")
    run = RUNS[1]
    subprocess.run([TOOL, "calc", "--pol=XTM", "--m=2", "--n=1", "--diameter=37.3", "--frequency=16", "--grid=50",
                    "--radius=21.7", "--cx=23.37", "--cy=26.1", "--distance=3.5", "--out", str(tmp_path)],
                   check=True, capture_output=True)
    maps = tavora.field_maps(**run)
    lines = (tmp_path / "xtm21.ez").read_bytes().decode("ascii").split("\r\n")[1:1 + 50 * 50]
    ez = np.array([complex(float(a), float(b)) for a, b in (line.split(",") for line in lines)],
                  dtype=np.complex64).reshape(50, 50)  # [i, j]
    i, j = np.arange(50)[:, None], np.arange(50)[None, :]
    at = maps.field_at(maps.x_mm[i], maps.y_mm[j], as_files=True)["ez"]
    assert np.array_equal(bits(at), bits(ez))


def test_between_the_grid_points_and_at_the_wall():
    maps = tavora.field_maps(**RUNS[0])
    cell = maps.cell_mm
    # A Yee cell's EX at (i + 1/2, j): between the two neighbours, not their mean exactly.
    xs, ys = maps.x_mm[10:30] + cell / 2, maps.y_mm[20]
    half = maps.field_at(xs, ys)["ex"]
    left, right = maps.field_at(xs - cell / 2, ys)["ex"], maps.field_at(xs + cell / 2, ys)["ex"]
    mean = (left + right) / 2
    assert np.all(np.abs(half - mean) < 0.01 * np.abs(mean).max()) and not np.allclose(half, mean, rtol=1e-9, atol=0)
    # Tangential E vanishes on the wall; nothing is outside it; broadcasting a column and a row.
    phi = np.linspace(0, 2 * np.pi, 73)
    rim = maps.diameter_mm / 2 * (1 - 1e-12)
    wall = maps.field_at(rim * np.cos(phi), rim * np.sin(phi))
    e_phi = -wall["ex"] * np.sin(phi) + wall["ey"] * np.cos(phi)
    assert np.abs(e_phi).max() < 1e-7 * np.abs(maps.ey).max()
    outside = maps.field_at(1.001 * rim * np.cos(phi), 1.001 * rim * np.sin(phi))
    assert all(not np.any(v) for v in outside.values())
    grid = maps.field_at(np.array([[-1.0], [0.0], [2.0]]), np.array([0.5, 1.5]))
    assert grid["hx"].shape == (3, 2)
    assert maps.field_at(1.25, -2.5)["hz"].shape == ()


def test_bad_points_name_the_argument():
    maps = tavora.field_maps(**RUNS[0])
    for args, name in ((("a", 1.0), "x_mm"), ((1.0, [0, np.nan]), "y_mm"), ((np.inf, 0), "x_mm"),
                       (([1.0, 2.0], [1.0, 2.0, 3.0]), "x_mm and y_mm")):
        with pytest.raises(ValueError, match=name):
            maps.field_at(*args)
