"""The Python module against the tool: the same run gives the same numbers, value for value.

Run from ctest, with the module's build folder on PYTHONPATH and TAVORA_CALC naming the
tavora-calc of the same build.
"""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import tavora

TOOL = os.environ.get("TAVORA_CALC")
SOURCE = Path(__file__).resolve().parents[2]

# The README's first example and a TM mode with its EZ, at an odd phase and distance.
RUNS = [
    dict(pol="OTE", m=1, n=1, diameter_mm=30, frequency_ghz=10, grid=64, radius=31.5, cx=31.5, cy=31.5),
    dict(pol="XTM", m=2, n=1, diameter_mm=40, frequency_ghz=12.5, grid=48, radius=21, cx=23.5, cy=22,
         phase_deg=-45, distance_mm=7.25),
]


def bits(array):
    """The float32 numbers' bit patterns, to compare value for value (a -0 is not a +0)."""
    return np.ascontiguousarray(array).view(np.uint32)


def field_file(path, n):
    """The body of a field file as the float32 numbers its text reads back as, [i, j]."""
    lines = path.read_bytes().decode("ascii").split("\r\n")
    assert lines[0] == f"{n},{n}"
    pairs = [line.split(",") for line in lines[1:1 + n * n]]
    re = np.array([p[0] for p in pairs], dtype=np.float32)
    im = np.array([p[1] for p in pairs], dtype=np.float32)
    return (re + 1j * im).astype(np.complex64).reshape(n, n)


def tool_args(run):
    args = ["calc"]
    names = dict(pol="pol", m="m", n="n", diameter_mm="diameter", frequency_ghz="frequency", grid="grid",
                 radius="radius", cx="cx", cy="cy", phase_deg="phase", distance_mm="distance")
    for key, value in run.items():
        args.append(f"--{names[key]}={value}")
    return args


@pytest.mark.parametrize("run", RUNS, ids=lambda r: r["pol"])
def test_arrays_are_the_field_files_values(run, tmp_path):
    maps = tavora.field_maps(**run)
    n = run["grid"]
    assert maps.size == n
    assert len(maps.components) == 5

    # The tool's files of the same run, and the module's own write().
    tool_dir = tmp_path / "tool"
    tool_dir.mkdir()
    if TOOL:
        done = subprocess.run([TOOL, *tool_args(run), "--out", str(tool_dir), "--export", "npy"],
                              capture_output=True, text=True, check=True)
        assert maps.power_text in done.stdout
    written = maps.write(tmp_path, sub="py")
    assert [p.name for p in written] == [f"{maps.mode.lower()}py.{c.lower()}" for c in maps.components]

    for code in maps.components:
        array = maps[code]
        assert array.dtype == np.complex64 and array.shape == (n, n)
        assert not array.flags.writeable
        assert array is not None and getattr(maps, code.lower()) is not None
        ext = code.lower()
        # The maps are laid out as images, [j, i]; the files and the exports go [i, j].
        from_write = field_file(tmp_path / f"{maps.mode.lower()}py.{ext}", n).T
        # Bit for bit, not merely close: the same float32 numbers.
        assert np.array_equal(bits(array), bits(from_write)), code
        if TOOL:
            from_tool = field_file(tool_dir / f"{maps.mode.lower()}.{ext}", n).T
            assert np.array_equal(bits(array), bits(from_tool)), code
            # write() puts out the kept values, not a second run: still the tool's very bytes.
            assert (tmp_path / f"{maps.mode.lower()}py.{ext}").read_bytes() == \
                (tool_dir / f"{maps.mode.lower()}.{ext}").read_bytes(), code
            npy = np.load(tool_dir / f"{maps.mode.lower()}.{ext}.npy").T
            assert np.array_equal(bits(array), bits(npy)), code
    missing = {"OTE": "ez", "XTM": "hz"}[run["pol"]]
    assert getattr(maps, missing) is None
    with pytest.raises(KeyError):
        maps[missing.upper()]


def test_field_maps_write_no_file(tmp_path, monkeypatch):
    # The values come from the computation of the field files' text, without the files: it
    # needs no temporary directory (this one does not exist) and leaves the current one empty.
    here = tmp_path / "here"
    here.mkdir()
    monkeypatch.setenv("TMPDIR", str(tmp_path / "missing"))
    monkeypatch.chdir(here)
    maps = tavora.field_maps(**RUNS[1])
    assert maps.size == RUNS[1]["grid"]
    assert list(here.iterdir()) == [] and not (tmp_path / "missing").exists()


def test_maps_are_images_with_their_coordinates():
    # An off-centre guide on a grid that is not square about it: rows are y, columns x.
    maps = tavora.field_maps("OTE", 1, 1, diameter_mm=30, frequency_ghz=10, grid=40, radius=12, cx=14, cy=22.5)
    n = maps.size
    assert maps.x_mm.shape == (n,) and maps.y_mm.shape == (n,)
    assert maps.x_mm[14] == 0 and maps.y_mm[0] == -22.5 * maps.cell_mm
    x, y = np.meshgrid(maps.x_mm, maps.y_mm)  # indexed [j, i], as the maps are
    r = np.hypot(x, y) / maps.cell_mm
    assert np.array_equal(maps.inside, r <= 12 + 1e-9)
    # Outside the wall the maps are zero, inside they are not all zero.
    assert not np.any(maps.ex[~maps.inside]) and np.any(maps.ex[maps.inside])
    half = maps.cell_mm / 2
    assert maps.extent == pytest.approx((maps.x_mm[0] - half, maps.x_mm[-1] + half,
                                         maps.y_mm[0] - half, maps.y_mm[-1] + half))
    # TE11 of OTE: HZ goes with cos(phi), so it is largest on the x axis (row of y = 0 near
    # cy), not on the y axis: a transposed array would put its peak in the column of cx.
    hz = np.abs(maps.hz)
    j, i = np.unravel_index(np.argmax(hz), hz.shape)
    assert abs(maps.y_mm[j]) < 2 * maps.cell_mm and abs(maps.x_mm[i]) > 5 * maps.cell_mm
    assert (maps.m, maps.n, maps.diameter_mm, maps.frequency_ghz, maps.radius, maps.cx, maps.cy) == \
        (1, 1, 30, 10, 12, 14, 22.5)


def test_rotating_maps_and_exports_are_the_tools(tmp_path):
    run = dict(pol="OTE", m=2, n=1, diameter_mm=30, frequency_ghz=20, grid=64, radius=31.5, cx=31.5, cy=31.5)
    co = tavora.field_maps(**run, rotating="co")
    assert co.power_ok, co.power_text
    mine = tmp_path / "mine"
    mine.mkdir()
    written = co.export(mine, "npy")
    assert [p.name for p in written if p.suffix == ".npy"] == [f"ote21.co.{c}.npy" for c in ("ex", "ey", "hx", "hy", "hz")]
    if TOOL:
        tool = tmp_path / "tool"
        tool.mkdir()
        subprocess.run([TOOL, *tool_args(run), "--out", str(tool), "--rotating", "co", "--export", "npy"],
                       capture_output=True, text=True, check=True)
        # A rotating mode's field files are the single variant's, as the tool leaves them.
        files = co.write(mine)
        assert [p.name for p in files] == [f"ote21.{c}" for c in ("ex", "ey", "hx", "hy", "hz")]
        for c in ("ex", "ey", "hx", "hy", "hz"):
            name = f"ote21.co.{c}.npy"
            assert (mine / name).read_bytes() == (tool / name).read_bytes(), name
            assert np.array_equal(bits(co[c.upper()]), bits(np.load(tool / name).T)), c
            assert (mine / f"ote21.{c}").read_bytes() == (tool / f"ote21.{c}").read_bytes(), c
    with pytest.raises(ValueError, match="m >= 1"):
        tavora.field_maps(**dict(run, m=0), rotating="co")
    with pytest.raises(ValueError, match="co' or 'counter"):
        tavora.field_maps(**run, rotating="sideways")


def test_decompose_is_the_tools(tmp_path):
    run = dict(pol="XTE", m=2, n=1, diameter_mm=30, frequency_ghz=20, grid=64, radius=31.5, cx=31.5, cy=31.5)
    maps = tavora.field_maps(**run)
    content = tavora.decompose(maps, diameter_mm=30, frequency_ghz=20)
    first = content["modes"][0]
    assert (first["polarization"], first["m"], first["n"]) == ("XTE", 2, 1)
    assert first["fraction"] > 0.99 and content["residual_fraction"] < 0.01
    # The arrays as the maps hold them give the same, and so do the tool's .npy exports.
    arrays = tavora.decompose((maps.ex, maps.ey), diameter_mm=30, frequency_ghz=20, cell_mm=maps.cell_mm,
                              cx=31.5, cy=31.5)
    assert arrays == content
    if TOOL:
        subprocess.run([TOOL, *tool_args(run), "--out", str(tmp_path), "--export", "npy"], check=True,
                       capture_output=True)
        done = subprocess.run([TOOL, "decompose", str(tmp_path / "xte21.ex.npy"), str(tmp_path / "xte21.ey.npy"),
                               "--diameter", "30", "--frequency", "20", "--cell-mm", repr(maps.cell_mm),
                               "--center", "31.5,31.5"], capture_output=True, text=True, check=True)
        top = done.stdout.splitlines()[1].split(",")
        assert (top[0], int(top[1]), int(top[2])) == ("TE", 2, 1)
        assert float(top[7]) == pytest.approx(first["fraction"], rel=1e-12)
    # A diameter typed 10 % small is seen.
    assert tavora.decompose(maps, diameter_mm=27, frequency_ghz=20)["residual_fraction"] > 0.01
    with pytest.raises(ValueError, match="cell_mm"):
        tavora.decompose((maps.ex, maps.ey), diameter_mm=30, frequency_ghz=20)


def test_unit_power_and_cell():
    maps = tavora.field_maps("OTE", 1, 1, diameter_mm=30, frequency_ghz=10, grid=128, radius=63.5, cx=63.5, cy=63.5)
    assert maps.cell_mm == 30 / (2 * 63.5)
    # The power summed here from the arrays is the module's figure.
    ex, ey, hx, hy = (maps[c].astype(np.complex128) for c in ("EX", "EY", "HX", "HY"))
    summed = maps.cell_mm ** 2 * np.sum((ex * np.conj(hy) - ey * np.conj(hx)).real)
    assert abs(summed - maps.unit_power) < 1e-9
    assert abs(maps.unit_power - 1) < 0.01 and maps.power_ok
    assert maps.power_text.startswith("unit power: ") and "(within 1%)" in maps.power_text
    # A guide that leaves the screen loses power, and the check says why.
    off = tavora.field_maps("OTE", 1, 1, diameter_mm=30, frequency_ghz=10, grid=64, radius=40, cx=31.5, cy=31.5)
    assert not off.power_ok and "off by" in off.power_text


# The exception's type is the failure's kind: a bad argument is a plain ValueError, valid
# inputs that no run takes a tavora.RefusedError (a ValueError too).
@pytest.mark.parametrize("change, message, kind", [
    (dict(frequency_ghz=5), "Evanecent", tavora.RefusedError),
    (dict(distance_mm="far"), "Distance is not a number (distance_mm)", ValueError),
    (dict(grid=1), "Screen Size must be 2 to 32768 (grid)", ValueError),
    (dict(m=-1), "TE-1,1 is no mode: m is a whole number from 0 (m)", ValueError),
    (dict(m=99), "TE99,1 has no eigenvalue below 100: type it (eigen)", tavora.RefusedError),
    (dict(pol="ABC"), "pol must be", ValueError),
    (dict(pol="OTM", m=0), "OTM with m = 0 is zero everywhere (sin 0\u03c6); TM0,1 is XTM0,1 (pol)", tavora.RefusedError),
    (dict(pol="XTE", m=0, frequency_ghz=20), "XTE with m = 0 is zero everywhere (sin 0\u03c6); TE0,1 is OTE0,1",
     tavora.RefusedError),
])
def test_refused_runs_raise_the_tools_message(change, message, kind, tmp_path):
    run = dict(RUNS[0], **change)
    with pytest.raises(ValueError) as raised:
        tavora.field_maps(**run)
    assert message in str(raised.value)
    assert type(raised.value) is kind
    if TOOL and run["pol"] != "ABC":
        done = subprocess.run([TOOL, *tool_args(run), "--out", str(tmp_path)], capture_output=True, text=True)
        assert done.returncode == 1
        # The module names the argument at fault after the tool's sentence.
        assert f"tavora-calc: {raised.value}\n".startswith(done.stderr.rstrip("\n"))


def test_a_grid_too_large_to_keep_is_refused_before_any_work():
    with pytest.raises(ValueError, match="A Screen Size above 4096 is not kept in memory"):
        tavora.field_maps("OTE", 1, 1, diameter_mm=30, frequency_ghz=10, grid=4097, radius=2048, cx=2048, cy=2048)


def test_a_typed_eigenvalue_is_used_or_refused():
    # A tabulated mode's field maps take the table's value: another typed value is refused.
    with pytest.raises(ValueError, match=r"TE1,1 is tabulated \(u = 1.84118378134066\); eigen= applies"):
        tavora.field_maps(**RUNS[0], eigen=1.9)
    same = tavora.field_maps(**RUNS[0], eigen=1.84118378134066)
    assert same.eigen == 1.84118378134066
    # Beyond the built-in table the wide table's value is looked up; beyond both, eigen= is used.
    wide = tavora.field_maps("OTE", 28, 8, diameter_mm=60, frequency_ghz=170, grid=16, radius=7.5, cx=7.5, cy=7.5)
    assert wide.eigen == 60.10147963373113
    beyond = tavora.field_maps("OTE", 99, 1, diameter_mm=200, frequency_ghz=100, grid=16, radius=7.5, cx=7.5, cy=7.5,
                               eigen=99.75)
    assert beyond.eigen == 99.75
    with pytest.raises(ValueError, match="TE99,1 has no eigenvalue below 100"):
        tavora.field_maps("OTE", 99, 1, diameter_mm=200, frequency_ghz=100, grid=16, radius=7.5, cx=7.5, cy=7.5)


def test_modes_are_the_tools_table():
    rows = tavora.modes()
    if TOOL:
        table = subprocess.run([TOOL, "modes"], capture_output=True, text=True, check=True).stdout.split()
        assert len(rows) == len(table) - 1
        first = table[1].split(",")
        assert (rows[0].family, str(rows[0].m), str(rows[0].n)) == tuple(first[:3])
        assert rows[0].u == float(first[3])
    # Without a guide only the table's fields; a record array whose rows read as the former rows.
    assert rows.dtype.names == ("family", "polarization", "m", "n", "u", "builtin")
    assert isinstance(rows, np.recarray) and rows[0].family == "TE" and rows[0].polarization == "OTE"
    assert set(rows.polarization[rows.family == "TM"]) == {"XTM"}

    chart = tavora.modes(diameter_mm=30, frequency_ghz=10, propagating=True)
    names = [(r.family, r.m, r.n) for r in chart]
    assert ("TE", 1, 1) in names and all(r.propagates for r in chart)
    te11 = chart[names.index(("TE", 1, 1))]
    assert te11.cutoff_mm == pytest.approx(3.141592654 * 30 / te11.u)
    assert te11.guide_mm > 299.793 / 10 and te11.guide_wavelength_mm == te11.guide_mm
    # Below cutoff the guide's figures are NaN, and a column filters.
    cut_off = tavora.modes(diameter_mm=30, frequency_ghz=10)
    below = cut_off[~cut_off.propagates]
    assert len(below) and np.isnan(below.guide_wavelength_mm).all() and np.isnan(below.brillouin_deg).all()
    assert np.isnan(below.loss_db_per_m).all() and np.isfinite(below.cutoff_ghz).all()
    every = tavora.modes(diameter_mm=30, frequency_ghz=10)
    assert len(every) == len(rows) and len(chart) < len(every)
    for bad, name in ((dict(diameter_mm=30), "frequency_ghz"), (dict(frequency_ghz=10), "diameter_mm"),
                      (dict(diameter_mm=0, frequency_ghz=10), "diameter_mm"),
                      (dict(diameter_mm=30, frequency_ghz=-1), "frequency_ghz"), (dict(propagating=True), "propagating"),
                      (dict(sort="cutoff"), "sort"), (dict(diameter_mm=30, frequency_ghz=10, sort="u"), "sort")):
        with pytest.raises(ValueError, match=name):
            tavora.modes(**bad)


def test_wide_modes_and_the_guides_figures_are_the_tools():
    rows = tavora.modes(diameter_mm=30, frequency_ghz=40, propagating=True, all=True, conductivity=3.5e7)
    assert any(not r.builtin for r in tavora.modes(all=True)) and len(tavora.modes(all=True)) == 1293 + 1244
    if TOOL:
        table = subprocess.run([TOOL, "modes", "--all", "--diameter", "30", "--frequency", "40", "--propagating",
                                "--conductivity", "3.5e7"], capture_output=True, text=True, check=True).stdout
        lines = table.splitlines()
        head = lines[0].split(",")
        assert len(rows) == len(lines) - 1
        for r, line in zip(rows, lines[1:]):
            cell = dict(zip(head, line.split(",")))
            assert (r.family, r.m, r.n, r.builtin) == (cell["family"], int(cell["m"]), int(cell["n"]),
                                                       cell["builtin"] == "yes")
            for attr, column in (("attenuation_db_m", "attenuation_db_m"), ("caustic_mm", "caustic_mm"),
                                 ("brillouin_deg", "brillouin_deg"), ("guide_mm", "guide_mm")):
                assert getattr(r, attr) == pytest.approx(float(cell[column]), rel=1e-14), attr
    with pytest.raises(ValueError, match="conductivity needs"):
        tavora.modes(conductivity=1e7)


def test_run_parameter_file(tmp_path):
    files = tavora.run_parameter_file(SOURCE / "examples" / "ote11.pfc", tmp_path)
    assert [p.name for p in files] == ["ote11.ex", "ote11.ey", "ote11.hx", "ote11.hy", "ote11.hz"]
    maps = tavora.field_maps("OTE", 1, 1, diameter_mm=30, frequency_ghz=10, grid=128, radius=63.5, cx=63.5, cy=63.5)
    assert np.array_equal(bits(maps.hz), bits(field_file(tmp_path / "ote11.hz", 128).T))
    (tmp_path / "bad.pfc").write_text('"x","OTE",1\r\n')
    with pytest.raises(tavora.FileError, match="bad.pfc"):  # an OSError and a ValueError
        tavora.run_parameter_file(tmp_path / "bad.pfc", tmp_path)
    with pytest.raises(OSError):
        tavora.run_parameter_file(tmp_path / "missing.pfc", tmp_path)
    with pytest.raises(ValueError, match="not a folder"):
        tavora.run_parameter_file(SOURCE / "examples" / "ote11.pfc", tmp_path / "nowhere")


def test_a_sweep_loses_no_result(tmp_path):
    # Three files of one mode at three frequencies compose the same name, ote11.
    sweep = tmp_path / "sweep"
    sweep.mkdir()
    files = []
    for f in (10, 11, 12):
        files.append(sweep / f"f{f}.pfc")
        files[-1].write_bytes(f'"","OTE",1,1,"1.84118378134066",7.5,30,{f},16,7.5,7.5,0,0\r\n'.encode())
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(tavora.RefusedError, match="f11.pfc: its files .* would replace those of .*f10.pfc"):
        tavora.run_parameter_file(files, out)
    named = tmp_path / "named"
    named.mkdir()
    written = tavora.run_parameter_file(files, named, name_from_file=True)
    assert tavora.run_parameter_files(files, named) == written  # the sweep's default
    assert sorted(p.name for p in written) == sorted(f"f{f}.{c}" for f in (10, 11, 12)
                                                     for c in ("ex", "ey", "hx", "hy", "hz"))
    assert len({(named / f"f{f}.ex").read_bytes() for f in (10, 11, 12)}) == 3


def test_everything_has_a_docstring():
    for name in ("modes", "field_maps", "run_parameter_file", "run_parameter_files", "decompose", "FieldMaps",
                 "replay"):
        assert getattr(tavora, name).__doc__, name
    for cls in (tavora.FieldMaps,):
        for attr, value in vars(cls).items():
            if not attr.startswith("_"):
                assert value.__doc__, f"{cls.__name__}.{attr}"
    assert tavora.__doc__ and tavora.__version__


def test_export_takes_the_tools_formats_and_h5_is_si(tmp_path):
    run = dict(pol="XTE", m=2, n=1, diameter_mm=30, frequency_ghz=20, grid=48, radius=23.5, cx=23.5, cy=23.5)
    maps = tavora.field_maps(**run)
    mine = tmp_path / "mine"
    mine.mkdir()
    written = maps.export(mine, "vtk,npy,vtkz,h5")
    names = [p.name for p in written]
    assert names[0] == "xte21.vti" and names[-2:] == ["xte21.zlib.vti", "xte21.h5"], names
    with pytest.raises(ValueError, match="vtkz"):
        maps.export(mine, "vtk,hdf5")  # the message lists the formats there are
    if TOOL:
        tool = tmp_path / "tool"
        tool.mkdir()
        subprocess.run([TOOL, *tool_args(run), "--out", str(tool), "--export", "vtkz,h5"],
                       capture_output=True, text=True, check=True)
        for name in ("xte21.h5", "xte21.zlib.vti"):
            assert (mine / name).read_bytes() == (tool / name).read_bytes(), name
    h5py = pytest.importorskip("h5py")
    with h5py.File(mine / "xte21.h5", "r") as f:
        for c in ("ex", "ey", "hx", "hy", "hz"):
            npy = np.load(mine / f"xte21.{c}.npy")
            assert np.array_equal(f[f"{c}.r"][()], npy.real * np.float32(1000)), c
            assert np.array_equal(f[f"{c}.i"][()], npy.imag * np.float32(1000)), c
        assert np.allclose(f["Mesh/x"][()], maps.x_mm / 1000, rtol=0, atol=1e-15)
