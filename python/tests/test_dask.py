"""The README's Dask sweep, run as written on a LocalCluster: nothing lost, failures named.

Skipped when dask.distributed (Debian's python3-distributed) is not installed.
"""

import re
from pathlib import Path

import pytest

import tavora

pytest.importorskip("distributed")

SOURCE = Path(__file__).resolve().parents[2]


def readme_block(marker):
    text = (SOURCE / "README.md").read_text()
    found = re.search(r"<!-- " + marker + r" -->\n```python\n(.*?)```\n", text, re.S)
    assert found, marker
    return found.group(1)


def test_the_readme_dask_sweep_loses_nothing(tmp_path, monkeypatch):
    sweep = tmp_path / "sweep"
    sweep.mkdir()
    # Files that differ only in frequency compose one name: only their own names keep them apart.
    freqs = [10 + k * 0.25 for k in range(24)]
    for k, f in enumerate(freqs):
        (sweep / f"f{k:02d}.pfc").write_text(f'"","OTE",1,1,"1.84118378134066",15.5,30,{f},32,15.5,15.5,0,0\r\n')
    (sweep / "cut.pfc").write_text('"","OTE",1,1,"1.84')
    monkeypatch.chdir(tmp_path)
    scope = {"__name__": "readme_dask_sweep"}  # not importable: Dask ships run_one by value
    exec(readme_block("dask-sweep"), scope)

    written, failed = scope["written"], scope["failed"]
    assert list(failed) == [str(sweep / "cut.pfc")]
    assert "cut.pfc" in failed[str(sweep / "cut.pfc")]
    assert len(written) == len(freqs)
    out = tmp_path / "out"
    reference = tmp_path / "reference"
    reference.mkdir()
    for k in range(len(freqs)):
        file = str(sweep / f"f{k:02d}.pfc")
        assert [p.name for p in written[file]] == [f"f{k:02d}.{c}" for c in ("ex", "ey", "hx", "hy", "hz")]
        tavora.run_parameter_files([file], reference)
        for c in ("ex", "ey", "hx", "hy", "hz"):
            assert (out / f"f{k:02d}.{c}").read_bytes() == (reference / f"f{k:02d}.{c}").read_bytes(), (k, c)
    assert len({(out / f"f{k:02d}.ex").read_bytes() for k in range(len(freqs))}) == len(freqs)
    assert not [p for p in out.iterdir() if p.name.startswith(".")], "temporaries or locks left"
