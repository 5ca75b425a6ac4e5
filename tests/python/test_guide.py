"""The worked example of docs/grid.md, run as the guide shows it: its script, its commands and
what they print."""

import doctest
import os
import re
import subprocess

import xarray as xr

import sinedd
from conftest import GRID, PYTHON, SEASON, SOURCE


def example_parts():
    text = (SOURCE / "docs" / "grid.md").read_text()
    section = text[text.index("### A worked example"):text.index("### On a cluster")]
    script = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    shown = [line[4:] for line in section.splitlines() if line.startswith("    ")]
    return script, shown


def commands_and_outputs(shown):
    """The `$ ` commands of the indented blocks, each with the lines shown below it, and the
    interpreter's session (`>>> ` and what it prints)."""
    runs, session, in_session = [], [], False
    for line in shown:
        if line.startswith("$ "):
            runs.append([line[2:], []])
            in_session = False
        elif line.startswith(">>> "):
            session.append(line)
            in_session = True
        elif in_session:
            session.append(line)
        elif runs:
            runs[-1][1].append(line)
    return runs, session


def test_the_worked_example_prints_what_the_guide_shows(tmp_path):
    script, shown = example_parts()
    subprocess.run([PYTHON, "-c", script], cwd=tmp_path, check=True)
    runs, session = commands_and_outputs(shown)
    grid_command, listing, season_command = runs[0], runs[1], runs[2]
    words = grid_command[0].split()
    assert words[0] == "sinedd-grid"
    done = subprocess.run([PYTHON, str(GRID), *words[1:]], cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert listing[0] == "ls -1"
    assert sorted(p.name for p in tmp_path.iterdir()) == [line for line in listing[1] if line]

    # The session read back, as the guide shows it.
    source = "\n".join(session) + "\n"
    test = doctest.DocTestParser().get_doctest(source, {"xr": xr}, "grid.md", "grid.md", 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    here = os.getcwd()
    os.chdir(tmp_path)
    try:
        result = runner.run(test)
    finally:
        os.chdir(here)
    assert result.failed == 0 and result.attempted >= 4

    # The same cell as a station file, through sinedd-season.
    ds = xr.open_dataset(tmp_path / "example.nc")
    cell = ds.isel(lat=9, lon=14)
    tx = sinedd.convert(cell.tasmax.values, "K", "C")
    tn = sinedd.convert(cell.tasmin.values, "K", "C")
    lines = ["date,tmax,tmin"] + ["%s,%.9g,%.9g" % (str(d)[:10], a, b) for d, a, b in zip(cell.time.values, tx, tn)]
    (tmp_path / "CELL.csv").write_text("\n".join(lines) + "\n")
    ds.close()
    words = season_command[0].split()
    assert words[0] == "sinedd-season"
    done = subprocess.run([str(SEASON), *words[1:]], cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [line for line in season_command[1] if line]
