"""Every tavora-calc command has its function: the ones added beside field_maps and decompose,
each against the tool's own output."""

import csv
import io
import json
import os
import subprocess

import numpy as np
import pytest

import tavora

TOOL = os.environ.get("TAVORA_CALC")
needs_tool = pytest.mark.skipif(not TOOL, reason="TAVORA_CALC names no tavora-calc")

# TE11 typed into the window and run on a grid of 16, a dump, then a mode picked on the chart.
SCRIPT = ("pick 0\ntype txtAzimuthalModeNumber 1\ntype txtRadialModeNumber 1\ntype txtSubName test\n"
          "type txtFrequency 10\ntype txtRealWGDiameter 20\ntype txtScreenSize 16\ntype txtWGRadius 7.5\n"
          "type txtWGCenterX 7.5\ntype txtWGCenterY 7.5\ntype txtPhase 30\ntype txtDistance 10\nclick cmdCal\n"
          "dump\nchart TE 28 8\ndump\n")


@needs_tool
def test_replay_is_the_tools(tmp_path):
    (tmp_path / "tool").mkdir()
    (tmp_path / "module").mkdir()
    (tmp_path / "run.txt").write_text(SCRIPT)
    tool = subprocess.run([TOOL, "replay", "--out", str(tmp_path / "tool"), str(tmp_path / "run.txt")],
                          capture_output=True, text=True, check=True).stdout
    states = tavora.replay(SCRIPT, out=tmp_path / "module")
    assert states == [json.loads(line) for line in tool.splitlines()]
    assert len(states) == 2 and states[1]["controls"]["txtAzimuthalModeNumber"] == "28"
    assert states[0]["files"] == ["ote11test.ex", "ote11test.ey", "ote11test.hx", "ote11test.hy", "ote11test.hz"]
    for name in ("ote11test.ex", "ote11test.hz"):
        assert (tmp_path / "module" / name).read_bytes() == (tmp_path / "tool" / name).read_bytes()
    # A path plays the file.
    assert tavora.replay(tmp_path / "run.txt", out=tmp_path / "module") == states


def test_replay_refuses_what_the_tool_refuses(tmp_path):
    with pytest.raises(ValueError, match=r"^script:2: "):
        tavora.replay("dump\nclick nothing\n", out=tmp_path)
    with pytest.raises(ValueError, match="out"):
        tavora.replay("dump\n", out=tmp_path / "missing")
    with pytest.raises(ValueError, match="cannot read"):
        tavora.replay(tmp_path / "missing.txt", out=tmp_path)
    with pytest.raises(TypeError, match="script"):
        tavora.replay(3, out=tmp_path)


@needs_tool
def test_a_chart_sorted_by_cutoff_is_the_tools():
    rows = tavora.modes(diameter_mm=30, frequency_ghz=20, propagating=True, sort="cutoff")
    table = subprocess.run([TOOL, "modes", "--diameter", "30", "--frequency", "20", "--propagating", "--sort",
                            "cutoff"], capture_output=True, text=True, check=True).stdout
    cells = list(csv.DictReader(io.StringIO(table)))
    assert [(r.family, int(r.m), int(r.n)) for r in rows] == [(c["family"], int(c["m"]), int(c["n"])) for c in cells]
    assert np.all(np.diff(rows.cutoff_mm) <= 0)
    for r, c in zip(rows, cells):
        assert (r.cutoff_ghz, r.degenerate) == (pytest.approx(float(c["cutoff_ghz"]), rel=1e-14), c["degenerate"])
