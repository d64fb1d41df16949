"""tavora.radiate(): the field radiated from the open end, against tavora-calc radiate."""

import csv
import os
import subprocess

import numpy as np
import pytest

import tavora

TOOL = os.environ.get("TAVORA_CALC")
RUN = dict(pol="OTE", m=1, n=1, diameter_mm=18, frequency_ghz=30, grid=64, radius=31, cx=31.5, cy=31.5)


def test_radiate_planes_and_far_field_of_a_run(tmp_path):
    maps = tavora.field_maps(**RUN)
    for model in ("flanged", "huygens"):
        r = tavora.radiate(maps, frequency_ghz=30, model=model, z_mm=[0, 10], far_field=True, padding=128,
                           phi_deg=[0, 90], theta_step_deg=1)
        assert r["model"].startswith("flanged" if model == "flanged" else "unflanged Huygens")
        near, far = r["planes"], r["far_field"]
        assert [p["padding"] for p in near] == [128, 128]
        # The propagating power is the same on both planes and the far field radiates it.
        assert near[0]["power_w"] == pytest.approx(near[1]["power_w"], rel=1e-9)
        assert far["radiated_power_w"] == pytest.approx(near[0]["power_w"], rel=1e-2)
        assert far["e_theta_v"].shape == (2, 91) and far["theta_deg"][-1] == 90
        assert far["peak_theta_deg"] == 0 and far["peak_directivity_dbi"] > 3
        x = near[0]["x_mm"]
        assert x[1] - x[0] == pytest.approx(maps.cell_mm) and x[63] == pytest.approx(-x[64])
    # The flanged plane at 0 is the run's EX again, on the window's middle, laid out as the maps.
    z0 = tavora.radiate(maps, frequency_ghz=30, z_mm=[0], padding=128)["planes"][0]
    assert np.allclose(z0["ex"][32:96, 32:96], maps.ex, atol=1e-12 * abs(maps.ex).max())
    # Arrays with their cell and axis give the same as the maps.
    arrays = tavora.radiate((maps.ex, maps.ey), frequency_ghz=30, z_mm=[0], padding=128, cell_mm=maps.cell_mm,
                            cx=31.5, cy=31.5)["planes"][0]
    assert np.array_equal(arrays["ex"], z0["ex"])
    if TOOL:
        subprocess.run([TOOL, "calc", "--pol", "OTE", "--m", "1", "--n", "1", "--diameter", "18", "--frequency", "30",
                        "--grid", "64", "--radius", "31", "--cx", "31.5", "--cy", "31.5", "--out", str(tmp_path),
                        "--export", "npy"], check=True, capture_output=True)
        done = subprocess.run([TOOL, "radiate", str(tmp_path / "ote11.ex.npy"), str(tmp_path / "ote11.ey.npy"),
                               "--frequency", "30", "--cell-mm", repr(maps.cell_mm), "--center", "31.5,31.5",
                               "--far-field", "--phi", "0,90", "--theta-step", "1", "--out", str(tmp_path / "r")],
                              capture_output=True, text=True, check=True)
        assert "far-field," in done.stdout
        with open(tmp_path / "r.farfield.csv") as f:
            rows = list(csv.DictReader(line for line in f if not line.startswith("#")))
        ours = tavora.radiate(maps, frequency_ghz=30, far_field=True, phi_deg=[0, 90], theta_step_deg=1)["far_field"]
        assert len(rows) == 2 * 91
        assert float(rows[10]["re_e_theta_v"]) == pytest.approx(ours["e_theta_v"][0, 10].real, rel=1e-9, abs=1e-12)


def test_radiate_refuses_what_it_cannot_use():
    maps = tavora.field_maps(**RUN)
    with pytest.raises(ValueError, match="model"):
        tavora.radiate(maps, frequency_ghz=30, model="wide", z_mm=[1])
    with pytest.raises(ValueError, match="HX"):
        tavora.radiate((maps.ex, maps.ey), frequency_ghz=30, model="huygens", z_mm=[1], cell_mm=0.29, cx=31.5,
                       cy=31.5)
    with pytest.raises(ValueError, match="z_mm, far_field"):
        tavora.radiate(maps, frequency_ghz=30)
    with pytest.raises(ValueError, match="distance"):
        tavora.radiate(maps, frequency_ghz=30, z_mm=[-1])
