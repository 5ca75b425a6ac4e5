"""sinedd-grid from the command line: what it writes, the units it reads, what it refuses."""

import os
import pty
import signal
import subprocess
import time

import numpy as np
import pytest
import xarray as xr

import sinedd
from conftest import GRID, PYTHON, run_grid, seasonal_temperatures, write_grid

TIMES = np.arange(np.datetime64("2001-01-01"), np.datetime64("2002-01-01"))


@pytest.fixture
def kelvin_grid(tmp_path):
    tx, tn = seasonal_temperatures(len(TIMES), 12, 15, seed=4)
    tx[:, 0, 0] = np.nan          # a cell without data
    tx[100:110, 5, 5] = -9999.0   # the fill value: missing days
    return write_grid(tmp_path / "in.nc", tx, tn, TIMES, fill=-9999.0), tx, tn


def test_the_output_reads_back_with_its_cf_attributes_and_its_maps(tmp_path, kelvin_grid):
    path, tx, tn = kelvin_grid
    status, _, err = run_grid("-l", "10", "-u", "30", "-b", "3/1", "-t", "250", "--unit", "C", "-j", "1",
                              "-o", tmp_path / "out.nc", path)
    assert status == 0, err
    out = xr.open_dataset(tmp_path / "out.nc")
    assert out.attrs["Conventions"].startswith("CF-")
    assert set(out.data_vars) >= {"total", "days", "missing", "reached_250", "first", "last", "partial"}
    assert out.total.dims == ("season", "lat", "lon")
    assert [str(s)[:10] for s in out.season.values] == ["2000-03-01", "2001-03-01"]
    assert list(out.partial.values) == [1, 0]
    assert out.total.attrs["units"] == "degC d"
    assert out.lat.attrs["standard_name"] == "latitude"
    assert out.reached_250.dtype.kind == "M"
    # The cell without data: every day missing, no total; the fill value's ten days are missing.
    assert (out.missing.values[:, 0, 0] == out.days.values).all() and np.isnan(out.total.values[:, 0, 0]).all()
    assert out.missing.values[1, 5, 5] == 10 and out.missing.values[0, 5, 5] == 0
    # A cell's total: its days converted from kelvin by the rule, then the calculator's days.
    dd = sinedd.season_degree_days(tx[:, 3, 4], tn[:, 3, 4], 10, 30, tmax_unit="K", tmin_unit="K", unit="C")
    plain = sinedd.seasons(dd, TIMES, "3/1", [250])
    assert list(out.total.values[:, 3, 4]) == list(plain.total)
    raw = xr.open_dataset(tmp_path / "out.nc", decode_times=False)
    assert raw.reached_250.attrs["units"] == "days since 1970-01-01"
    assert raw.season.attrs["calendar"] == "proleptic_gregorian"
    out.close()
    raw.close()

    import matplotlib.image as image

    maps = sorted(p.name for p in tmp_path.glob("out.*.png"))
    assert maps == ["out.reached_250.2000-03-01.png", "out.reached_250.2001-03-01.png",
                    "out.total.2000-03-01.png", "out.total.2001-03-01.png"]
    for name in maps:
        picture = image.imread(tmp_path / name)
        assert picture.ndim == 3 and picture.shape[0] > 300 and picture.shape[1] > 400
        colours = np.unique((picture[..., :3] * 255).astype(np.uint8).reshape(-1, 3), axis=0)
        assert len(colours) > 50, name   # a scale of colours, axes and text: not a blank page
    # No output is left under a hidden name.
    assert not [p for p in os.listdir(tmp_path) if p.startswith(".")]


def test_units_of_the_data_are_converted_and_the_thresholds_are_not(tmp_path):
    tx, tn = seasonal_temperatures(len(TIMES), 3, 4, seed=9)
    kelvin = write_grid(tmp_path / "k.nc", tx, tn, TIMES, units="kelvin")
    fahrenheit = tmp_path / "f.nc"
    fx = sinedd.convert(tx, "K", "F")
    fn = sinedd.convert(tn, "K", "F")
    write_grid(fahrenheit, fx, fn, TIMES, units="degrees_F")
    status, _, err = run_grid("-l", "50", "-u", "86", "--unit", "F", "-j", "1", "--no-maps", "-o", tmp_path / "a.nc", kelvin)
    assert status == 0, err
    status, _, err = run_grid("-l", "50", "-u", "86", "-j", "1", "--no-maps", "-o", tmp_path / "b.nc", fahrenheit)
    assert status == 0, err
    a, b = xr.open_dataset(tmp_path / "a.nc"), xr.open_dataset(tmp_path / "b.nc")
    # K -> F by the rule and rounded once gives the same singles as the file of those singles.
    assert np.array_equal(a.total.values, b.total.values)
    assert a.attrs["threshold_unit"] == "F" and b.attrs["threshold_unit"] == "F"
    a.close()
    b.close()


def test_files_of_one_variable_each_and_of_years_in_turn_are_joined(tmp_path):
    days = np.arange(np.datetime64("2000-01-01"), np.datetime64("2002-01-01"))
    tx, tn = seasonal_temperatures(len(days), 4, 5, seed=1)
    half = 366
    parts = []
    for name, values, which in (("tasmax", tx, 0), ("tasmin", tn, 1)):
        for lo, hi in ((half, len(days)), (0, half)):
            path = tmp_path / ("%s_%d.nc" % (name, lo))
            names = (name, None) if which == 0 else (None, name)
            write_grid(path, values[lo:hi], values[lo:hi], days[lo:hi], names=names, standard=False)
            parts.append(path)
    whole = write_grid(tmp_path / "whole.nc", tx, tn, days)
    assert run_grid("-l", "10", "-u", "30", "-j", "1", "--no-maps", "-o", tmp_path / "a.nc", *parts)[0] == 0
    assert run_grid("-l", "10", "-u", "30", "-j", "1", "--no-maps", "-o", tmp_path / "b.nc", whole)[0] == 0
    a, b = xr.open_dataset(tmp_path / "a.nc"), xr.open_dataset(tmp_path / "b.nc")
    assert np.array_equal(a.total.values, b.total.values, equal_nan=True)
    a.close()
    b.close()


def bad_inputs(tmp_path):
    """Each bad input: the files, the options, the exit status and a piece of its one message."""
    tx, tn = seasonal_temperatures(40, 3, 4)
    days = np.arange(np.datetime64("2001-01-01"), np.datetime64("2001-02-10"))
    good = write_grid(tmp_path / "good.nc", tx, tn, days)
    only_max = write_grid(tmp_path / "max.nc", tx, tn, days, names=("tmax", None))
    other_grid = write_grid(tmp_path / "othergrid.nc", tx, tn, days, names=(None, "tmin"), lon=np.arange(4.0))
    other_days = write_grid(tmp_path / "otherdays.nc", tx, tn, days + 5, names=(None, "tmin"))
    steps = write_grid(tmp_path / "steps.nc", tx, tn, np.arange(40) * np.timedelta64(12, "h") + np.datetime64("2001-01-01T00"))
    gap = write_grid(tmp_path / "gap.nc", tx, tn, np.concatenate([days[:20], days[21:], days[-1:] + 1]))
    unit = write_grid(tmp_path / "unit.nc", tx, tn, days, units="m s-1")
    kelvin_max = write_grid(tmp_path / "kmax.nc", tx, tn, days, names=("tmax", None), units="K")
    celsius_min = write_grid(tmp_path / "cmin.nc", tx - 273.15, tn - 273.15, days, names=(None, "tmin"), units="degC")
    (tmp_path / "text.nc").write_text("not a NetCDF file\n")
    out = ["-o", tmp_path / "out.nc"]
    thresholds = ["-l", "10", "-u", "30", "-j", "1"]
    return [
        (thresholds + out + [only_max], 1, "no daily minimum temperature"),
        (thresholds + out + ["--tmin=tn", good], 1, "no variable 'tn'"),
        (thresholds + out + [only_max, other_grid], 1, "the grids of the maximum and the minimum differ"),
        (thresholds + out + [only_max, other_days], 1, "the time axes of the maximum and the minimum differ"),
        (thresholds + out + [steps], 1, "is not a day"),
        (thresholds + out + [gap], 1, "is not a day: 2001-01-20"),
        (thresholds + out + [unit], 1, "the unit 'm s-1'"),
        (thresholds + out + [tmp_path / "text.nc"], 1, "not a NetCDF file"),
        (thresholds + out + [tmp_path / "none.nc"], 1, "no such file"),
        (thresholds + ["--unit", "X"] + out + [good], 2, "unknown unit 'X'"),
        (thresholds + ["-o", good, good], 2, "the output is the input"),
        (thresholds + ["-o", tmp_path, good], 2, "a directory, not a file to write"),
        (thresholds + out + [kelvin_max, celsius_min], 1, "the maximum is in K and the minimum in C"),
        (["-l", "abc", "-u", "30"] + out + [good], 2, "invalid lower threshold 'abc'"),
        (["-l", "10"] + out + [good], 2, "the thresholds are needed"),
        (thresholds + out + ["-b", "2/30", good], 2, "invalid biofix '2/30'"),
        (thresholds + ["--bogus"] + out + [good], 2, "unknown option '--bogus'"),
        (thresholds + out, 2, "no NetCDF file named"),
        (thresholds + ["--scheduler", "tcp://127.0.0.1:9"] + out + [good], 2, "exclude each other"),
    ]


def test_every_bad_input_gets_one_clear_message(tmp_path):
    for args, status, message in bad_inputs(tmp_path):
        got, out, err = run_grid(*args)
        where = " ".join(map(str, args))
        assert got == status, where + ": " + err
        assert message in err, where + ": " + err
        lines = [line for line in err.splitlines() if line.strip()]
        assert lines[0].startswith("sinedd-grid: ") and "Traceback" not in err, where + ": " + err
        assert len(lines) <= 2, where + ": " + err
        assert not (tmp_path / "out.nc").exists()
    # The output that was refused is still the input, untouched.
    assert xr.open_dataset(tmp_path / "good.nc").tmax.shape == (40, 3, 4)


def test_a_progress_bar_on_a_terminal_and_none_in_a_pipe(tmp_path, kelvin_grid):
    path = kelvin_grid[0]
    status, _, err = run_grid("-l", "10", "-u", "30", "-j", "1", "--no-maps", "-o", tmp_path / "p.nc", path)
    assert status == 0 and err == ""
    leader, follower = pty.openpty()
    process = subprocess.Popen([PYTHON, str(GRID), "-l", "10", "-u", "30", "-j", "1", "--no-maps",
                                "-o", str(tmp_path / "t.nc"), str(path)], stdin=follower, stdout=follower,
                               stderr=follower)
    os.close(follower)
    seen = b""
    while True:
        try:
            piece = os.read(leader, 4096)
        except OSError:
            break
        if not piece:
            break
        seen += piece
    os.close(leader)
    assert process.wait(timeout=120) == 0
    assert b"sinedd-grid: [" in seen and b"100%" in seen and seen.endswith(b"\r\n")


def descendants(pid):
    """The processes below `pid`, as /proc lists its threads' children."""
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        try:
            tasks = os.listdir("/proc/%d/task" % parent)
        except FileNotFoundError:
            continue
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/children" % (parent, task)) as listing:
                    children = [int(c) for c in listing.read().split()]
            except FileNotFoundError:
                continue
            found += children
            todo += children
    return found


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def signalled_run(tmp_path, jobs, signals, ignored=()):
    """sinedd-grid on a terminal, sent `signals` (numbers, or pauses in seconds) once its bar
    shows the work under way: its status, the entries left in its directory and in its TMPDIR,
    and the processes it had started that are still alive."""
    times = np.arange(np.datetime64("2001-01-01"), np.datetime64("2002-01-01"))
    tx, tn = seasonal_temperatures(len(times), 250, 300, seed=5)
    path = write_grid(tmp_path / "in.nc", tx, tn, times)
    (tmp_path / "tmp").mkdir()

    def dispositions():
        # As a shell gives them, whatever the test runner's own: SIGINT at its default unless
        # the case ignores it.
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, signal.SIG_IGN if number in ignored else signal.SIG_DFL)

    leader, follower = pty.openpty()
    process = subprocess.Popen([PYTHON, str(GRID), "-l", "10", "-u", "30", "-t", "100", "-j", jobs,
                                "-o", str(tmp_path / "out.nc"), str(path)], stdin=follower, stdout=follower,
                               stderr=follower, env=dict(os.environ, TMPDIR=str(tmp_path / "tmp")),
                               preexec_fn=dispositions)
    os.close(follower)
    seen = b""
    while b"sinedd-grid: [" not in seen:
        piece = os.read(leader, 4096)
        assert piece, seen
        seen += piece
    started = descendants(process.pid)
    for step in signals:
        if isinstance(step, float):
            time.sleep(step)
        else:
            os.kill(process.pid, step)
    try:
        while True:
            piece = os.read(leader, 4096)
            if not piece:
                break
            seen += piece
    except OSError:
        pass
    os.close(leader)
    status = process.wait(timeout=120)
    left = sorted(p.name for p in tmp_path.iterdir())
    return status, left, list((tmp_path / "tmp").iterdir()), [p for p in started if alive(p)], seen


@pytest.mark.parametrize("jobs, signals, status", [
    ("1", [signal.SIGTERM], 143),
    ("2", [signal.SIGHUP], 129),
    ("3", [signal.SIGINT], 130),
    # Pressed again and again, or sent by a supervisor while the first is being acted on: the
    # later signals land in the middle of the ending, which must not notice them.
    ("1", [signal.SIGINT, 0.001] * 40, 130),
    ("3", [signal.SIGTERM, 0.001] * 40 + [signal.SIGHUP], 143),
])
def test_a_run_ended_by_a_signal_leaves_no_output_and_no_process(tmp_path, jobs, signals, status):
    got, left, temporary, running, seen = signalled_run(tmp_path, jobs, signals)
    assert got == status, seen.decode(errors="replace")[-2000:]
    assert left == ["in.nc", "tmp"], left
    assert temporary == []
    assert running == []
    assert b"Traceback" not in seen


def test_a_signal_ignored_at_the_start_stays_ignored(tmp_path):
    got, left, _, running, seen = signalled_run(tmp_path, "2", [signal.SIGHUP], ignored=(signal.SIGHUP,))
    assert got == 0, seen.decode(errors="replace")[-2000:]
    assert "out.nc" in left and "out.total.2001-01-01.png" in left
    assert running == []
