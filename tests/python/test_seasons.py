"""Season totals, target dates and missing days: those of sinedd-season on the same cell written
as a station file."""

import csv
import io
import subprocess

import numpy as np
import pytest
import xarray as xr

import sinedd
import sinedd.xarray as sx
from conftest import SEASON, run_grid, write_grid


def season_summary(path, lower, upper, biofix, targets, out):
    args = [str(SEASON), "-q", "-l", lower, "-u", upper, "-b", biofix, "-o", str(out)]
    for t in targets:
        args += ["-t", t]
    done = subprocess.run(args + [str(path)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return list(csv.DictReader(io.StringIO(done.stdout)))


def station_file(path, dates, tx, tn):
    """The cell as a station: ISO dates, the stored singles to nine digits (which read back to
    the same single), an empty field for a missing value."""
    lines = ["date,tmax,tmin"]
    for day, x, n in zip(dates, tx, tn):
        text = lambda v: "" if np.isnan(v) else "%.9g" % v
        lines.append("%s,%s,%s" % (str(day)[:10], text(x), text(n)))
    path.write_text("\n".join(lines) + "\n")


def celsius_grid(days, ny, nx, seed):
    rng = np.random.default_rng(seed)
    doy = (np.arange(days) % 365)[:, None, None]
    base = 12 + 14 * np.sin(2 * np.pi * (doy - 100) / 365) + rng.normal(0, 4, (days, ny, nx))
    spread = rng.uniform(1, 9, (days, ny, nx))
    tx, tn = (base + spread).astype(np.float32), (base - spread).astype(np.float32)
    # Missing values, and maxima below their minima, here and there.
    tx[rng.random(tx.shape) < 0.02] = np.nan
    tn[rng.random(tn.shape) < 0.02] = np.nan
    swap = rng.random(tx.shape) < 0.01
    tx[swap], tn[swap] = tn[swap], tx[swap]
    return tx, tn


@pytest.mark.parametrize("biofix, targets", [
    ("3/1", ["250", "1000.5"]),
    ("2/29", ["100"]),
    ("4/15/2000", ["500", "2000"]),
])
def test_random_cells_equal_sinedd_season_on_the_same_cell(tmp_path, biofix, targets):
    times = np.arange(np.datetime64("1999-11-20"), np.datetime64("2002-02-10"))
    ny, nx = 6, 7
    tx, tn = celsius_grid(len(times), ny, nx, seed=len(biofix))
    write_grid(tmp_path / "in.nc", tx, tn, times, units="degC", fill=-9999.0)
    args = ["-l", "10", "-u", "30", "-b", biofix, "-j", "1", "--no-maps", "-q", "-o", tmp_path / "out.nc"]
    for t in targets:
        args += ["-t", t]
    status, _, err = run_grid(*args, tmp_path / "in.nc")
    assert status == 0, err
    out = xr.open_dataset(tmp_path / "out.nc")
    rng = np.random.default_rng(11)
    cells = {(0, 0), (ny - 1, nx - 1)} | {(int(rng.integers(ny)), int(rng.integers(nx))) for _ in range(4)}
    for y, x in sorted(cells):
        station = tmp_path / ("C%d_%d.csv" % (y, x))
        station_file(station, times, tx[:, y, x], tn[:, y, x])
        rows = season_summary(station, "10", "30", biofix, targets, tmp_path / "season")
        assert len(rows) == out.sizes["season"]
        for s, row in enumerate(rows):
            where = "cell %d,%d season %s" % (y, x, row["season"])
            assert str(out.season.values[s])[:10] == row["season"], where
            assert int(out.days.values[s]) == int(row["days"]), where
            assert int(out.missing.values[s, y, x]) == int(row["missing"]), where
            assert float(out.total.values[s, y, x]) == float(row["total"]), where
            assert str(out["first"].values[s])[:10] == row["first"], where
            assert str(out["last"].values[s])[:10] == row["last"], where
            for t in targets:
                reached = out["reached_" + t].values[s, y, x]
                shown = "-" if np.isnat(reached) else str(reached)[:10]
                assert shown == row["reached_" + t], where + " target " + t
    out.close()


def test_absent_days_are_missing_days_as_absent_lines_are(tmp_path):
    dates = np.arange(np.datetime64("2001-01-01"), np.datetime64("2001-04-01"))
    keep = np.ones(len(dates), bool)
    keep[[3, 4, 40, 58, 59, 60]] = False   # the gap of 59 and 60 crosses the biofix of 3/1
    tx = np.linspace(5, 30, len(dates)).astype(np.float32)
    tn = (tx - 8).astype(np.float32)
    dd = sinedd.season_degree_days(tx, tn, 0, 1000, unit="C")
    got = sinedd.seasons(dd[keep], dates[keep], "3/1", ["300"])
    station_file(tmp_path / "GAPS.csv", dates[keep], tx[keep], tn[keep])
    rows = season_summary(tmp_path / "GAPS.csv", "0", "1000", "3/1", ["300"], tmp_path / "season")
    assert [str(s) for s in got.start] == [r["season"] for r in rows]
    assert [str(s) for s in got.first] == [r["first"] for r in rows]
    assert list(got.days) == [int(r["days"]) for r in rows]
    assert list(got.missing) == [int(r["missing"]) for r in rows]
    assert list(got.total) == [float(r["total"]) for r in rows]
    assert [("-" if np.isnat(d) else str(d)) for d in got.reached["300"]] == [r["reached_300"] for r in rows]
    assert list(got.partial) == [True, False]


def test_the_xarray_seasons_are_the_numpy_seasons():
    times = np.arange(np.datetime64("2000-01-01"), np.datetime64("2001-06-01"))
    tx, tn = celsius_grid(len(times), 3, 4, seed=2)
    da = lambda v: xr.DataArray(v, dims=("time", "y", "x"), coords={"time": times}, attrs={"units": "degC"})
    dd = sx.season_degree_days(da(tx).chunk({"y": 1}), da(tn).chunk({"y": 2}), 10, 30)
    lazy = sx.seasons(dd, "3/1", [250, "500.5"])
    assert lazy.total.chunks is not None
    got = lazy.compute()
    plain = sinedd.seasons(sinedd.season_degree_days(tx, tn, 10, 30), times, "3/1", [250, "500.5"], axis=0)
    assert np.array_equal(got.total.values, np.moveaxis(plain.total, -1, 0))
    assert np.array_equal(got.missing.values, np.moveaxis(plain.missing, -1, 0))
    for label in ("250", "500.5"):
        assert np.array_equal(got["reached_" + label].values.astype("datetime64[D]"),
                              np.moveaxis(plain.reached[label], -1, 0), equal_nan=True)
    assert list(got.days.values) == list(plain.days)


def test_season_view_days_count_their_reasons():
    tx = np.array([300.0, 290.0, np.nan, 500.0, 295.0], dtype=np.float64)
    tn = np.array([280.0, 295.0, 280.0, 280.0, 182.0], dtype=np.float64)
    dd, counts = sinedd.season_degree_days(tx, tn, 10, 30, tmax_unit="K", tmin_unit="K", unit="C", counts=True)
    assert np.isnan(dd[1:]).all() and not np.isnan(dd[0])
    assert counts == {"missing": 1, "implausible": 2, "maximum_below_minimum": 1, "refused": 0}
    # The first day: its readings converted by the rule, then the calculator's day.
    expected = sinedd.degree_days(sinedd.convert(300.0, "K", "C"), sinedd.convert(280.0, "K", "C"), 10, 30).dd
    assert dd[0].view(np.uint32) == expected.view(np.uint32)
    with pytest.raises(ValueError, match="not in increasing order"):
        sinedd.seasons(np.zeros(3), np.array(["2000-01-02", "2000-01-01", "2000-01-03"], dtype="datetime64[D]"))
    with pytest.raises(ValueError, match="invalid biofix"):
        sinedd.seasons(np.zeros(2), np.array(["2000-01-01", "2000-01-02"], dtype="datetime64[D]"), "2/30")
