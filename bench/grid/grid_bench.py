"""Speed of the Python module and sinedd-grid: bench/grid/grid_bench.py BUILD-DIR

The exact kernel against a plain float64 numpy single sine on one core, then a job of
1000 x 1000 cells x 365 days end-to-end on 1, 2, 4, 8 and all workers, beside the floor of
reading the same NetCDF and writing an output of the same variables."""

import os
import pathlib
import statistics
import subprocess
import sys
import time

build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build-bench").resolve()
sys.path.insert(0, str(build / "python"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import netCDF4  # noqa: E402
import numpy as np  # noqa: E402

import sinedd  # noqa: E402
from numpy_single_sine import numpy_single_sine  # noqa: E402

RUNS = int(os.environ.get("BENCH_RUNS", "5"))
data = build / "bench-data" / "grid"
data.mkdir(parents=True, exist_ok=True)


def weather(n, seed=0):
    """Days of a temperate year in Celsius, about a quarter of them crossing the lower threshold
    of 10 and an eighth the upper of 30."""
    rng = np.random.default_rng(seed)
    doy = np.arange(n) % 365
    base = 12 + 14 * np.sin(2 * np.pi * (doy - 100) / 365) + rng.normal(0, 4, n)
    spread = rng.uniform(1, 9, n)
    return (base + spread).astype(np.float32), (base - spread).astype(np.float32)


def best(work, runs=RUNS):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times), statistics.median(times)


def kernel():
    print("== the day's kernel on one core (best and median of %d runs of 2,000,000 days)" % RUNS)
    cpu = sorted(os.sched_getaffinity(0))[-1]
    os.sched_setaffinity(0, {cpu})
    tx, tn = weather(2_000_000)
    n = tx.size
    exact = best(lambda: sinedd.degree_days(tx, tn, 10, 30, threads=1))
    plain = best(lambda: numpy_single_sine(tx, tn, 10, 30))
    got, peer = sinedd.degree_days(tx, tn, 10, 30, threads=1), numpy_single_sine(tx, tn, 10, 30)
    for name, (low, middle) in (("sinedd.degree_days (exact)", exact), ("float64 numpy single sine", plain)):
        print("%-28s %6.1f ns a day (median %6.1f), %6.1f million cell-days/s" % (
            name, low / n * 1e9, middle / n * 1e9, n / low / 1e6))
    ratio = exact[0] / plain[0]
    print("exact / numpy: %.2f (wanted at most 2.00: %s); the numpy days differ from sinedd's by up to %.2g" % (
        ratio, "met" if ratio <= 2 else "NOT met", float(np.nanmax(np.abs(got.dd - peer[2])))))
    print("the season view's days (ranges checked, missing days counted): %.1f ns a day" % (
        best(lambda: sinedd.season_degree_days(tx, tn, 10, 30, tmax_unit="C", tmin_unit="C", unit="C",
                                               threads=1))[0] / n * 1e9))
    os.sched_setaffinity(0, set(range(os.cpu_count())))


def make_grid(path, days=365, ny=1000, nx=1000):
    if path.exists():
        return
    part = path.with_suffix(".part")
    with netCDF4.Dataset(part, "w") as out:
        out.createDimension("time", days)
        out.createDimension("lat", ny)
        out.createDimension("lon", nx)
        t = out.createVariable("time", "f8", ("time",))
        t.units = "days since 2001-01-01"
        t[:] = np.arange(days)
        out.createVariable("lat", "f8", ("lat",))[:] = np.linspace(25, 50, ny)
        out.createVariable("lon", "f8", ("lon",))[:] = np.linspace(-125, -65, nx)
        for name, extreme in (("tmax", "maximum"), ("tmin", "minimum")):
            v = out.createVariable(name, "f4", ("time", "lat", "lon"))
            v.units = "degC"
            v.standard_name = "air_temperature"
            v.cell_methods = "time: " + extreme
        rng = np.random.default_rng(1)
        for start in range(0, days, 5):
            stop = min(days, start + 5)
            doy = np.arange(start, stop)[:, None, None]
            base = (12 + 14 * np.sin(2 * np.pi * (doy - 100) / 365) + rng.normal(0, 4, (stop - start, ny, nx))).astype(np.float32)
            spread = rng.uniform(1, 9, (stop - start, ny, nx)).astype(np.float32)
            out["tmax"][start:stop] = base + spread
            out["tmin"][start:stop] = base - spread
    part.rename(path)


def floor(grid, result, copy):
    """Reading both variables in bands of days, and writing the variables of the result."""
    with netCDF4.Dataset(grid) as source:
        for name in ("tmax", "tmin"):
            variable = source[name]
            for start in range(0, variable.shape[0], 16):
                variable[start:start + 16]
    with netCDF4.Dataset(result) as done, netCDF4.Dataset(copy, "w") as out:
        for name, dim in done.dimensions.items():
            out.createDimension(name, len(dim))
        for name, variable in done.variables.items():
            fill = variable.__dict__.get("_FillValue")
            copied = out.createVariable(name, variable.dtype, variable.dimensions, fill_value=fill,
                                        zlib=variable.filters().get("zlib", False),
                                        complevel=variable.filters().get("complevel", 4))
            copied[:] = variable[:]


def one_worker(grid, out):
    """Where the time of the job goes on one worker: the command's own computation, profiled in
    this process (its import and the interpreter's start aside)."""
    import cProfile
    import pstats

    sys.path.insert(0, str(build / "python"))
    import sinedd.grid as command

    options = command.parse_options(["-l", "10", "-u", "30", "-t", "500", "--unit", "C", "-q", "--no-maps", "-j", "1",
                                     "-o", str(out), str(grid)])
    profile = cProfile.Profile()
    started = time.perf_counter()
    profile.runcall(command.compute, options, command.Stopping(), None)
    whole = time.perf_counter() - started
    stats = pstats.Stats(profile).stats
    parts = {"the days (season_degree_days)": "<built-in method sinedd._core.season_degree_days>",
             "the seasons (season_totals)": "<built-in method sinedd._core.season_totals>",
             "reading the grid": "<built-in method _operator.getitem>",
             "writing the output": "_write_whole_bands"}
    spent = {}
    for label, name in parts.items():
        spent[label] = sum(row[3] for key, row in stats.items() if key[2] == name)
    print("one worker, in one process: %.2f s, of which" % whole)
    for label, seconds in spent.items():
        print("    %-32s %6.2f s  %5.1f ns a cell-day" % (label, seconds, seconds / (1000 * 1000 * 365) * 1e9))
    print("    %-32s %6.2f s" % ("the rest", whole - sum(spent.values())))
    return whole


def job():
    grid = data / "grid-1000x1000x365.nc"
    started = time.perf_counter()
    fresh = not grid.exists()
    make_grid(grid)
    if fresh:
        print("(made the grid of %.2f GB in %.0f s)" % (grid.stat().st_size / 1e9, time.perf_counter() - started))
    tool = build / "sinedd-grid"
    out = data / "out.nc"
    processors = len(os.sched_getaffinity(0))
    print("== a job of 1000 x 1000 cells x 365 days (%.2f GB of float32), 10 to 30 C, one target, no maps"
          % (grid.stat().st_size / 1e9))
    print("(best of %d runs each; the file is in the page cache after the first)" % max(1, RUNS // 2))
    counts = [n for n in (1, 2, 4, 8) if n <= processors] + ([processors] if processors not in (1, 2, 4, 8) else [])
    # The same command on a grid of one cell a day: what starting the program and its cluster
    # costs, whatever the grid.
    tiny = data / "grid-1x1x365.nc"
    if not tiny.exists():
        make_grid(tiny, 365, 1, 1)
    times, starts = {}, {}
    for n in counts:
        def run(path):
            subprocess.run([sys.executable, str(tool), "-l", "10", "-u", "30", "-t", "500", "--unit", "C", "-q",
                            "--no-maps", "-j", str(n), "-o", str(out), str(path)], check=True)
        times[n] = best(lambda: run(grid), max(1, RUNS // 2))[0]
        starts[n] = best(lambda: run(tiny), max(1, RUNS // 2))[0]
    io_floor = best(lambda: floor(grid, out, data / "floor.nc"), max(1, RUNS // 2))[0]
    cell_days = 1000 * 1000 * 365
    alone = one_worker(grid, out)
    print("%-8s %9s %16s %9s %11s %9s %22s" % ("workers", "seconds", "cell-days/s", "speed-up", "vs workers",
                                              "start-s", "vs workers, less start"))
    for n in counts:
        speedup = times[1] / times[n]
        computing = (times[1] - starts[1]) / max(times[n] - starts[n], 1e-9)
        print("%-8d %9.2f %16.3g %9.2f %11.2f %9.2f %22.2f" % (n, times[n], cell_days / times[n], speedup, speedup / n,
                                                             starts[n], computing / n))
    print("(wanted: at least 0.70 of the workers while the job is compute-bound)")
    print("I/O floor (read both variables, write the outputs): %.2f s; all %d workers: %.2f x the floor"
          " (wanted at most 1.5: %s)" % (io_floor, processors, times[counts[-1]] / io_floor,
                                          "met" if times[counts[-1]] <= 1.5 * io_floor else "NOT met"))
    print("1.5 x the floor is %.2f s; the start of the command and its cluster alone takes %.2f s, and one"
          " worker's computation shared by %d, %.2f s more" % (1.5 * io_floor, starts[counts[-1]], processors,
                                                              alone / processors))
    print("load average: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    for name in ("out.nc", "floor.nc"):
        (data / name).unlink(missing_ok=True)


kernel()
print()
job()
