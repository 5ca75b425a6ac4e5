"""sinedd-grid: season totals, target dates and missing days of every cell of daily NetCDF grids
of maximum and minimum temperature, on a Dask cluster of this machine or of many."""

import logging
import os
import re
import shutil
import signal
import sys
import tempfile
import warnings

import numpy as np

import sinedd

from ._local_cluster import scheduler as local_scheduler
from ._output import BandWriter, Variable, WriteError
from ._regions import NOT_REACHED, Part, RegionError, Work, open_netcdf, plan
from ._regions import compute as compute_region
from ._stopping import Stopping

EXIT_TROUBLE = 1
EXIT_USAGE = 2

USAGE = """Usage: sinedd-grid -l LOWER -u UPPER [OPTION]... -o OUT.nc FILE.nc...
Season totals of single-sine degree-days for every cell of daily NetCDF grids of
maximum and minimum temperature, as sinedd-season makes them for a station.

  -l, --lower=T          lower threshold, in the unit of --unit or of the data
  -u, --upper=T          upper threshold
  -b, --biofix=DATE      where each season's running total starts: M/D every
                           year (default 1/1); M/D/YYYY or YYYY-MM-DD: one season
  -t, --target=DD        the first date the running total reaches DD, per season
                           (repeatable): a variable reached_DD in OUT.nc
      --unit=C|F         the thresholds' unit; the data are converted to it
                           (default: the data's own unit)
      --tmax=VAR         the variable of daily maxima (default: found by its
                           standard name and cell methods, or a common name)
      --tmin=VAR         the variable of daily minima
  -j, --jobs=N           worker processes of a local cluster (default: one per
                           processor); 1 computes in this process
      --scheduler=ADDR   join the Dask cluster of the scheduler at ADDR instead
  -o, --out=OUT.nc       the NetCDF file to write; beside it OUT.total.SEASON.png
                           and OUT.reached_DD.SEASON.png, one map each
      --no-maps          no PNG maps
  -q, --quiet            no progress bar
      --help             show this help and end
      --version          show the version and end

Exit status: 0 when the outputs are written, 1 for input that cannot be used or an
output that cannot be written, 2 for a wrong command line.
"""

# Names of the daily maximum and minimum temperature in gridded products, lower case.
TMAX_NAMES = ("tmax", "tasmax", "tx", "tmx", "mx2t", "tmax2m", "t2max", "tempmax", "temp_max", "max_temp",
              "maximum_temperature", "air_temperature_max", "tmp_max", "tx2m")
TMIN_NAMES = ("tmin", "tasmin", "tn", "tmn", "mn2t", "tmin2m", "t2min", "tempmin", "temp_min", "min_temp",
              "minimum_temperature", "air_temperature_min", "tmp_min", "tn2m")
GREGORIAN = ("standard", "gregorian", "proleptic_gregorian")
PLAIN_NUMBER = re.compile(r"^\s*[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?\s*$")


class Trouble(Exception):
    """A message for the user and the exit status it ends with."""

    def __init__(self, message, status=EXIT_TROUBLE):
        super().__init__(message)
        self.status = status


def usage(message):
    raise Trouble(message, EXIT_USAGE)


# ---------------------------------------------------------------------------------------------
# The command line


class Options:
    def __init__(self):
        self.lower = None
        self.upper = None
        self.biofix = "1/1"
        self.targets = []
        self.unit = None
        self.tmax = None
        self.tmin = None
        self.jobs = None
        self.scheduler = None
        self.out = None
        self.maps = True
        self.quiet = False
        self.help = False
        self.version = False
        self.files = []


LONG_WITH_VALUE = {"lower": "l", "upper": "u", "biofix": "b", "target": "t", "unit": "unit", "tmax": "tmax",
                   "tmin": "tmin", "jobs": "j", "scheduler": "scheduler", "out": "o"}
LONG_FLAGS = {"no-maps": "no-maps", "quiet": "q", "help": "help", "version": "version"}
SHORT_WITH_VALUE = set("lubtjo")
SHORT_FLAGS = set("q")


def threshold(text, which):
    if not PLAIN_NUMBER.match(text):
        usage("invalid %s threshold '%s': not a number" % (which, text))
    try:
        value = sinedd.number_of_text(text)
    except ValueError:
        value = float("inf")
    with np.errstate(over="ignore"):
        if not np.isfinite(np.float32(value)):
            usage("invalid %s threshold '%s': beyond the range of a single" % (which, text))
    return text.strip()


def target(text):
    if not PLAIN_NUMBER.match(text):
        usage("invalid target '%s': not a number" % text)
    try:
        value = sinedd.number_of_text(text)
    except ValueError:
        value = float("inf")
    with np.errstate(over="ignore"):
        if not np.isfinite(np.float32(value)):
            usage("invalid target '%s': beyond the range of a single" % text)
    return text.strip()


def take(options, key, value):
    if key == "l":
        options.lower = threshold(value, "lower")
    elif key == "u":
        options.upper = threshold(value, "upper")
    elif key == "b":
        try:
            sinedd.parse_biofix(value)
        except ValueError:
            usage("invalid biofix '%s': not M/D, M/D/YYYY or YYYY-MM-DD" % value)
        options.biofix = value.strip()
    elif key == "t":
        text = target(value)
        if text in options.targets:
            usage("target '%s' given twice" % text)
        options.targets.append(text)
    elif key == "unit":
        symbol = value.strip().upper()
        if symbol not in ("C", "F"):
            usage("unknown unit '%s': C or F" % value)
        options.unit = symbol
    elif key == "tmax":
        options.tmax = value
    elif key == "tmin":
        options.tmin = value
    elif key == "j":
        if not re.fullmatch(r"[0-9]+", value) or int(value) < 1:
            usage("invalid number of jobs '%s': not a whole number of at least 1" % value)
        options.jobs = int(value)
    elif key == "scheduler":
        if not value:
            usage("invalid scheduler address: it is empty")
        options.scheduler = value
    elif key == "o":
        if not value:
            usage("invalid output file: the name is empty")
        options.out = value
    elif key == "no-maps":
        options.maps = False
    elif key == "q":
        options.quiet = True
    elif key == "help":
        options.help = True
    elif key == "version":
        options.version = True


def parse_options(argv):
    options = Options()
    i = 0
    only_files = False
    while i < len(argv):
        arg = argv[i]
        i += 1
        if only_files or arg == "-" or not arg.startswith("-"):
            options.files.append(arg)
            continue
        if arg == "--":
            only_files = True
            continue
        if arg.startswith("--"):
            name, has_value, value = arg[2:].partition("=")
            if name in LONG_WITH_VALUE:
                if not has_value:
                    if i >= len(argv):
                        usage("option '--%s' needs a value" % name)
                    value = argv[i]
                    i += 1
                take(options, LONG_WITH_VALUE[name], value)
            elif name in LONG_FLAGS:
                if has_value:
                    usage("option '--%s' takes no value" % name)
                take(options, LONG_FLAGS[name], "")
            else:
                usage("unknown option '--%s'" % name)
            continue
        letters = arg[1:]
        while letters:
            letter, letters = letters[0], letters[1:]
            if letter in SHORT_WITH_VALUE:
                value = letters
                letters = ""
                if not value:
                    if i >= len(argv):
                        usage("option '-%s' needs a value" % letter)
                    value = argv[i]
                    i += 1
                take(options, letter, value)
            elif letter in SHORT_FLAGS:
                take(options, letter, "")
            else:
                usage("unknown option '-%s'" % letter)
    if options.help or options.version:
        return options
    if options.lower is None or options.upper is None:
        usage("the thresholds are needed: -l LOWER -u UPPER")
    if options.out is None:
        usage("no output file: -o OUT.nc")
    if not options.files:
        usage("no NetCDF file named")
    if options.jobs is not None and options.scheduler is not None:
        usage("-j and --scheduler exclude each other: the cluster's workers are its own")
    return options


# ---------------------------------------------------------------------------------------------
# Inputs


def shown(text):
    """A name as a message shows it: on one line, control characters written out."""
    return "".join(c if c.isprintable() else "\\x%02x" % ord(c) if ord(c) < 256 else "\\u%04x" % ord(c)
                   for c in str(text))


def open_input(path):
    if not os.path.exists(path):
        raise Trouble("%s: no such file" % shown(path))
    if os.path.isdir(path):
        raise Trouble("%s: a directory, not a NetCDF file" % shown(path))
    if not os.access(path, os.R_OK):
        raise Trouble("%s: permission denied" % shown(path))
    try:
        # Opened for its layout here; the workers read the values they need themselves.
        return open_netcdf(path)
    except Exception as error:  # the library says why in its own words
        raise Trouble("%s: not a NetCDF file that can be read (%s)" % (shown(path), shown(error))) from None


def is_temperature_of(variable, extreme):
    """Whether a variable says by its CF attributes that it is the daily `extreme` of air
    temperature."""
    standard = str(variable.attrs.get("standard_name", "")).lower()
    methods = str(variable.attrs.get("cell_methods", "")).lower()
    return "air_temperature" in standard and re.search(r"time\s*:\s*%s" % extreme, methods) is not None


def find_variable(dataset, given, extreme, names, path, option):
    """The name of the variable of the daily `extreme` in a dataset, or None when it holds none."""
    if given is not None:
        return given if given in dataset.data_vars else None
    by_attributes = [name for name, v in dataset.data_vars.items() if is_temperature_of(v, extreme)]
    if len(by_attributes) == 1:
        return by_attributes[0]
    if len(by_attributes) > 1:
        raise Trouble("%s: several variables are daily %s temperatures (%s): name one with %s=VAR" % (
            shown(path), extreme, ", ".join(map(shown, by_attributes)), option))
    by_name = [name for name in dataset.data_vars if str(name).lower() in names]
    if len(by_name) > 1:
        raise Trouble("%s: several variables may be daily %s temperatures (%s): name one with %s=VAR" % (
            shown(path), extreme, ", ".join(map(shown, by_name)), option))
    return by_name[0] if by_name else None


def time_dimension(variable, path, name):
    for dim in variable.dims:
        if dim in variable.coords:
            coordinate = variable[dim]
            if coordinate.dtype.kind == "M" or coordinate.dtype.kind == "O" or coordinate.attrs.get("axis") == "T" \
                    or coordinate.attrs.get("standard_name") == "time":
                return dim
    raise Trouble("%s: %s has no time axis (dimensions %s)" % (shown(path), shown(name), ", ".join(map(shown, variable.dims))))


def calendar_of(variable, dim):
    coordinate = variable[dim]
    calendar = coordinate.encoding.get("calendar") or coordinate.attrs.get("calendar") or "standard"
    if coordinate.dtype.kind == "O" and len(coordinate):
        calendar = getattr(coordinate.values[0], "calendar", calendar)
    return str(calendar).lower()


class Piece:
    """A variable: its data (of its first file, for the grid's layout and attributes), the files
    and the time axis; joined, its days over all its files and each file's share of them."""

    def __init__(self, path, name, data, dim, days=None, parts=None):
        self.path = path
        self.name = name
        self.data = data
        self.dim = dim
        self.days = days
        self.parts = parts


def gather(datasets, options):
    """The maximum and the minimum, each as its files' pieces in order of time."""
    pieces = {"maximum": [], "minimum": []}
    for path, dataset in datasets:
        found = False
        for extreme, given, names, option in (("maximum", options.tmax, TMAX_NAMES, "--tmax"),
                                              ("minimum", options.tmin, TMIN_NAMES, "--tmin")):
            name = find_variable(dataset, given, extreme, names, path, option)
            if name is None:
                continue
            found = True
            data = dataset[name]
            dim = time_dimension(data, path, name)
            calendar = calendar_of(data, dim)
            if calendar not in GREGORIAN:
                raise Trouble("%s: %s is of the calendar '%s': only dates of the Gregorian calendar can be "
                              "given seasons" % (shown(path), shown(name), shown(calendar)))
            if data.dtype.kind not in "fiu":
                raise Trouble("%s: %s holds no numbers (%s)" % (shown(path), shown(name), data.dtype))
            pieces[extreme].append(Piece(path, name, data, dim))
        if not found:
            wanted = " or ".join("'%s'" % v for v in (options.tmax, options.tmin) if v) or \
                "a daily maximum or minimum temperature"
            raise Trouble("%s: no variable %s (variables: %s); name them with --tmax=VAR --tmin=VAR" % (
                shown(path), wanted, ", ".join(map(shown, dataset.data_vars)) or "none"))
    for extreme, option in (("maximum", "--tmax"), ("minimum", "--tmin")):
        if not pieces[extreme]:
            given = options.tmax if extreme == "maximum" else options.tmin
            what = "variable '%s'" % shown(given) if given else "daily %s temperature" % extreme
            raise Trouble("no %s in %s; name it with %s=VAR" % (what, ", ".join(shown(p) for p, _ in datasets), option))
    return pieces


def days_of(piece):
    if piece.days is not None:
        return piece.days
    values = piece.data[piece.dim].values
    if values.dtype.kind == "M":
        return values
    return np.array([np.datetime64(v.isoformat()) for v in values], dtype="datetime64[ns]")


def joined(pieces, extreme):
    """One variable over all its files, in order of time, its step checked to be a day."""
    ordered = sorted(pieces, key=lambda p: days_of(p)[0] if len(days_of(p)) else np.datetime64("NaT"))
    first = ordered[0]
    for piece in ordered[1:]:
        if piece.dim != first.dim or piece.data.dims != first.data.dims:
            raise Trouble("the grids of the daily %s differ: %s has dimensions (%s), %s (%s)" % (
                extreme, shown(first.path), ", ".join(first.data.dims), shown(piece.path), ", ".join(piece.data.dims)))
        check_same_grid(first, piece, "the daily %s in %s and in %s" % (extreme, shown(first.path), shown(piece.path)))
    times = np.concatenate([days_of(p) for p in ordered])
    where = [(p.path, len(days_of(p))) for p in ordered]
    check_daily(times, where, extreme)
    # Each file is read where a region needs it, by the workers: nothing of the values here.
    parts = [Part(os.path.abspath(p.path), p.name, len(days_of(p))) for p in ordered]
    return Piece(",".join(p.path for p in ordered), first.name, first.data, first.dim, times, parts)


def file_of_step(where, index):
    for path, count in where:
        if index < count:
            return path
        index -= count
    return where[-1][0]


def check_daily(times, where, extreme):
    if len(times) == 0:
        raise Trouble("%s: the daily %s has no time step" % (shown(where[0][0]), extreme))
    if np.isnat(times).any():
        raise Trouble("%s: the daily %s has a time without a date" % (shown(where[0][0]), extreme))
    steps = np.diff(times.astype("datetime64[s]").astype(np.int64))
    bad = np.nonzero(steps != 86400)[0]
    if bad.size:
        k = int(bad[0])
        before, after = times[k], times[k + 1]
        if after <= before:
            raise Trouble("%s: the time axis of the daily %s goes back or repeats: %s after %s" % (
                shown(file_of_step(where, k + 1)), extreme, str(after)[:19], str(before)[:19]))
        raise Trouble("%s: the time step of the daily %s is not a day: %s to %s" % (
            shown(file_of_step(where, k + 1)), extreme, str(before)[:19], str(after)[:19]))


def check_same_grid(a, b, what):
    spatial_a = [d for d in a.data.dims if d != a.dim]
    spatial_b = [d for d in b.data.dims if d != b.dim]
    if spatial_a != spatial_b:
        raise Trouble("the grids of %s differ: dimensions (%s) and (%s)" % (what, ", ".join(spatial_a), ", ".join(spatial_b)))
    for dim in spatial_a:
        if a.data.sizes[dim] != b.data.sizes[dim]:
            raise Trouble("the grids of %s differ: %s has %d and %d points" % (what, dim, a.data.sizes[dim],
                                                                                b.data.sizes[dim]))
        if (dim in a.data.coords) != (dim in b.data.coords) or (
                dim in a.data.coords and not np.array_equal(a.data[dim].values, b.data[dim].values)):
            raise Trouble("the grids of %s differ: the coordinates of %s are not the same" % (what, dim))


def inputs(options):
    datasets = [(path, open_input(path)) for path in options.files]
    pieces = gather(datasets, options)
    tmax = joined(pieces["maximum"], "maximum")
    tmin = joined(pieces["minimum"], "minimum")
    if tmax.dim != tmin.dim:
        raise Trouble("the time axes of the maximum (%s) and the minimum (%s) differ" % (tmax.dim, tmin.dim))
    check_same_grid(tmax, tmin, "the maximum and the minimum")
    if tmax.data.dims != tmin.data.dims:
        tmin.data = tmin.data.transpose(*tmax.data.dims)
    times_x, times_n = days_of(tmax), days_of(tmin)
    if len(times_x) != len(times_n) or not np.array_equal(times_x, times_n):
        raise Trouble("the time axes of the maximum and the minimum differ: %s to %s (%d days) and %s to %s (%d days)" % (
            str(times_x[0])[:10], str(times_x[-1])[:10], len(times_x), str(times_n[0])[:10], str(times_n[-1])[:10],
            len(times_n)))
    symbols = []
    for piece, what in ((tmax, "maximum"), (tmin, "minimum")):
        units = piece.data.attrs.get("units")
        if units is not None and sinedd.unit_symbol(units) is None:
            raise Trouble("%s: the unit '%s' of the daily %s (%s) is not a temperature unit this program knows" % (
                shown(piece.path), shown(units), what, shown(piece.name)))
        symbols.append(sinedd.unit_symbol(units) if units is not None else None)
    if options.unit is None and None not in symbols and symbols[0] != symbols[1]:
        raise Trouble("the maximum is in %s and the minimum in %s: give the thresholds' unit with --unit" % tuple(symbols))
    return datasets, tmax, tmin


# ---------------------------------------------------------------------------------------------
# Outputs


def output_names(options, seasons, targets):
    base = options.out[:-3] if options.out.endswith(".nc") else options.out
    maps = []
    if options.maps:
        for start in seasons:
            day = str(start)[:10]
            maps.append(("total", day, "%s.total.%s.png" % (base, day)))
            for label in targets:
                maps.append(("reached_" + label, day, "%s.reached_%s.%s.png" % (base, label, day)))
    return maps


def identity(path):
    """(device, inode) of an existing file, else its resolved path."""
    try:
        info = os.stat(path)
        return ("inode", info.st_dev, info.st_ino)
    except OSError:
        return ("path", os.path.realpath(path))


def check_outputs(options, outputs):
    """No output is an input, and no two outputs are one file."""
    named = {}
    for path in options.files:
        named.setdefault(identity(path), ("input", path))
        named.setdefault(("path", os.path.realpath(path)), ("input", path))
    for path in outputs:
        for key in {identity(path), ("path", os.path.realpath(path))}:
            if key in named:
                kind, other = named[key]
                if kind == "input":
                    raise Trouble("%s: the output is the input %s; nothing is written" % (shown(path), shown(other)),
                                  EXIT_USAGE)
                if other != path:
                    raise Trouble("%s: the output is also the output %s; nothing is written" % (shown(path), shown(other)),
                                  EXIT_USAGE)
            named[key] = ("output", path)
    for path in outputs:
        if os.path.isdir(path):
            raise Trouble("%s: a directory, not a file to write" % shown(path), EXIT_USAGE)
    directory = os.path.dirname(os.path.abspath(options.out))
    if not os.path.isdir(directory):
        raise Trouble("%s: no directory %s for it" % (shown(options.out), shown(directory)))
    if not os.access(directory, os.W_OK):
        raise Trouble("%s: the directory %s cannot be written to" % (shown(options.out), shown(directory)))


class Staging:
    """The outputs are written into a hidden directory beside them and moved into place only
    when all of them are whole; on any other way out the directory goes, with whatever was
    begun in it."""

    def __init__(self, final, stopping):
        self.stopping = stopping
        directory, name = os.path.split(os.path.abspath(final))
        with stopping.lock:
            stopping.check()
            self.path = tempfile.mkdtemp(prefix="." + name[:200] + ".", suffix=".part", dir=directory)
            stopping.undo_on_stop(self.remove)

    def file(self, final):
        return os.path.join(self.path, os.path.basename(final))

    def commit(self, finals):
        """Every output into its place, at once as far as a stop can tell: one that comes now
        waits for the last to be in place."""
        with self.stopping.lock:
            self.stopping.check()
            for final in finals:
                try:
                    os.replace(self.file(final), final)
                except OSError as error:
                    raise Trouble("%s: cannot be written (%s)" % (shown(final), error.strerror)) from None

    def remove(self):
        # Another thread may still be making a file in it: taken again until it is gone.
        for _ in range(100):
            shutil.rmtree(self.path, ignore_errors=True)
            if not os.path.lexists(self.path):
                break
        self.stopping.forget(self.remove)


# ---------------------------------------------------------------------------------------------
# The computation


class Progress:
    """A bar on standard error while a terminal shows it."""

    def __init__(self, total, enabled, stopping):
        self.total = max(total, 1)
        self.enabled = enabled
        self.stopping = stopping
        self.shown = -1

    def update(self, done):
        if not self.enabled:
            return
        width = 40
        filled = int(width * done / self.total)
        if filled == self.shown and done < self.total:
            return
        with self.stopping.lock:
            self.stopping.check()
            self.shown = filled
            sys.stderr.write("\rsinedd-grid: [%s%s] %3d%% %d/%d regions" % (
                "#" * filled, "." * (width - filled), 100 * done // self.total, done, self.total))
            sys.stderr.flush()
            self.stopping.bar_open = True

    def end(self):
        if self.enabled and self.shown >= 0:
            with self.stopping.lock:
                sys.stderr.write("\n")
                sys.stderr.flush()
                self.stopping.bar_open = False


def task_failed(error):
    from distributed import KilledWorker

    if isinstance(error, RegionError):
        return Trouble(str(error))
    if isinstance(error, KilledWorker):
        return Trouble("a region of the grid ended every worker that took it (out of memory?): %s" % shown(error))
    return None


def run_regions(work, regions, labels, writer, client, workers, progress, stopping):
    """Every region computed, on the cluster's workers or here, and written in order as it
    comes: at most a few per worker are under way or waiting to be written at once, so that
    the command holds a region's results at a time, whatever the size of the grid."""
    progress.update(0)
    if client is None:
        for done, region in enumerate(regions, 1):
            stopping.check()
            try:
                results = compute_region(work, region)
            except RegionError as error:
                raise Trouble(str(error)) from None
            writer.put(region, results)
            progress.update(done)
        progress.end()
        return
    from collections import deque

    shared = client.scatter(work, broadcast=True, hash=False)
    window = max(4, 4 * workers)
    waiting = deque()
    upcoming = iter(enumerate(regions))

    def submit():
        for index, region in upcoming:
            # The regions in the order they are written: the scheduler runs the first first.
            waiting.append((region, client.submit(compute_region, shared, region, key="sinedd-grid-region-%d-%s" % (
                index, shared.key), priority=-index, pure=False)))
            return

    for _ in range(window):
        submit()
    done = 0
    while waiting:
        region, future = waiting.popleft()
        try:
            results = future.result()
        except Exception as error:
            trouble = task_failed(error)
            if trouble is None:
                raise
            raise trouble from None
        future.release()
        submit()
        writer.put(region, results)
        done += 1
        progress.update(done)
    progress.end()


def worker_budget(client):
    limits = [w.get("memory_limit") or 0 for w in client.scheduler_info().get("workers", {}).values()]
    limits = [m for m in limits if m > 0]
    return min(limits) if limits else 2 ** 30


def processors():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


# ---------------------------------------------------------------------------------------------
# Writing


def unit_text(options, tmax):
    if options.unit:
        return options.unit
    symbol = sinedd.unit_symbol(tmax.data.attrs["units"]) if "units" in tmax.data.attrs else None
    return symbol


def degree_sign(unit):
    return {"C": "\u00b0C", "F": "\u00b0F", "K": "K"}.get(unit, "the data's unit")


# Attributes of a temperature that say nothing of its seasons' totals.
SEASON_OMITS = {"lower_threshold", "upper_threshold", "threshold_unit", "method"}


def skeleton(datasets, tmax, options, layout, wanted):
    """The output but for its per-cell variables: the seasons, the grid's coordinates and grid
    mapping, the global attributes; with the per-cell variables to add, and the names of the
    grid's auxiliary coordinates."""
    import xarray as xr

    from .xarray import _DEGREE_DAY_UNITS, _VALUE_ATTRIBUTES

    season_of_day, start, first, last, count, partial = layout
    spatial = [d for d in tmax.data.dims if d != tmax.dim]
    coords = {"season": ("season", start.astype("datetime64[ns]"))}
    auxiliary = []
    for name, coordinate in tmax.data.coords.items():
        if tmax.dim in coordinate.dims or not set(coordinate.dims) <= set(spatial):
            continue
        coords[name] = coordinate.variable.copy(deep=False)
        coords[name].attrs = dict(coordinate.attrs)
        if name not in spatial:
            auxiliary.append(name)
    out = xr.Dataset(coords=coords)
    out["season"].attrs = {"long_name": "start of the season (its biofix)", "standard_name": "time"}
    out["days"] = ("season", count)
    out["days"].attrs = {"long_name": "days of the season, missing days included", "units": "1"}
    out["first"] = ("season", first.astype("datetime64[ns]"))
    out["first"].attrs = {"long_name": "first day of the season among the data"}
    out["last"] = ("season", last.astype("datetime64[ns]"))
    out["last"].attrs = {"long_name": "last day of the season among the data"}
    out["partial"] = ("season", partial.astype(np.int8))
    out["partial"].attrs = {"long_name": "the season's biofix lies before the first day of the data",
                            "flag_values": np.array([0, 1], dtype=np.int8), "flag_meanings": "complete partial"}
    source = datasets[0][1]
    mapping = tmax.data.attrs.get("grid_mapping")
    if mapping and mapping in source.variables:
        out[mapping] = source[mapping].load()
    unit = unit_text(options, tmax)
    out.attrs = {
        "Conventions": "CF-1.8",
        "title": "Season totals of single-sine degree-days",
        "source": "sinedd-grid %s" % sinedd.__version__,
        "lower_threshold": options.lower,
        "upper_threshold": options.upper,
        "threshold_unit": unit or "as the data",
        "biofix": options.biofix,
        "method": "single sine, horizontal cutoff",
    }
    kept = {k: v for k, v in tmax.data.attrs.items() if k not in _VALUE_ATTRIBUTES and k not in SEASON_OMITS}
    if mapping:
        kept["grid_mapping"] = mapping
    dates = {"units": "days since 1970-01-01", "calendar": "proleptic_gregorian"}
    variables = [
        Variable("total", np.float64, np.float64(np.nan), dict(
            kept, long_name="degree-days of the season, from its biofix to its last day",
            units=_DEGREE_DAY_UNITS[wanted])),
        Variable("missing", np.int32, None, dict(kept, long_name="missing days of the season", units="1")),
    ]
    for label in options.targets:
        variables.append(Variable("reached_" + label, np.int32, NOT_REACHED, dict(
            kept, long_name="first day the season's running total reaches %s" % label, target=label, **dates)))
    encoding = {}
    for name, variable in out.variables.items():
        if variable.dtype.kind == "M":
            encoding[name] = dict(dates, dtype="int32")
        elif name == "days":
            encoding[name] = {"dtype": "int32", "_FillValue": None}
        elif variable.dtype.kind == "f":
            encoding[name] = {"_FillValue": None}
    return out, encoding, variables, auxiliary, spatial


def write_netcdf(path, datasets, tmax, options, layout, wanted, run):
    """The NetCDF file at `path`: its skeleton, then its per-cell variables as run(writer)
    puts the regions' results into the writer."""
    out, encoding, variables, auxiliary, spatial = skeleton(datasets, tmax, options, layout, wanted)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            out.to_netcdf(path, format="NETCDF4", engine="netcdf4", encoding=encoding)
        writer = BandWriter(path, spatial, [tmax.data.sizes[d] for d in spatial], len(layout[1]), variables,
                            " ".join(auxiliary) if auxiliary else None)
    except (OSError, RuntimeError, WriteError) as error:
        raise Trouble("%s: cannot be written (%s)" % (shown(options.out), shown(error))) from None
    try:
        run(writer)
    except WriteError as error:
        writer.abandon()
        raise Trouble("%s: cannot be written (%s)" % (shown(options.out), shown(error))) from None
    except BaseException:
        writer.abandon()
        raise
    try:
        writer.close()
    except WriteError as error:
        raise Trouble("%s: cannot be written (%s)" % (shown(options.out), shown(error))) from None


# The most cells a map draws along each axis: more than its pixels; a larger grid is drawn from
# every k-th cell, so that a map needs a season of a decimated grid, not of the grid.
MAP_CELLS = 1600


def draw_maps(netcdf, maps, options, staging):
    """The maps, each from its season's variable as the NetCDF file holds it."""
    import xarray as xr

    from . import maps as drawing

    with xr.open_dataset(netcdf, engine="netcdf4") as out:
        unit = out.attrs["threshold_unit"]
        thresholds = "%s to %s %s" % (options.lower, options.upper, degree_sign(unit) if unit != "as the data" else "")
        dims = [d for d in out["total"].dims if d != "season"]
        step = {d: max(1, -(-out.sizes[d] // MAP_CELLS)) for d in dims}
        for variable, day, path in maps:
            cells = out[variable].sel(season=np.datetime64(day, "ns"))
            if cells.ndim != 2:
                continue
            cells = cells.isel({d: slice(None, None, k) for d, k in step.items()}).load()
            picture = staging.file(path)
            try:
                if variable == "total":
                    drawing.total_map(cells, "Degree-days of the season from %s, single sine, %s" % (
                        day, thresholds.strip()), degree_sign(unit) + " days" if unit != "as the data" else "", picture)
                else:
                    drawing.date_map(cells, "Date %s degree-days are reached, season from %s, %s" % (
                        variable[len("reached_"):], day, thresholds.strip()), picture)
            except Exception as error:
                raise Trouble("%s: cannot be drawn (%s)" % (shown(path), shown(error))) from None


# ---------------------------------------------------------------------------------------------


def compute(options, stopping, workers):
    """The run, in its own thread: inputs, cluster, regions, outputs. `workers`: the local
    cluster's processes, forked already, or None."""
    cluster = client = None
    try:
        if workers is not None:
            # The workers join while the inputs are read.
            cluster, client = local_scheduler(workers)
        return compute_with(options, stopping, workers, client)
    finally:
        if client is not None:
            client.close()
        if workers is not None:
            # The workers first: a scheduler closed under them would meet their attempts to
            # reach it again, and say so.
            workers.kill()
            if cluster is not None:
                cluster.close()


def compute_with(options, stopping, workers, client):
    datasets, tmax, tmin = inputs(options)
    days = days_of(tmax).astype("datetime64[D]")
    layout = sinedd.season_layout(days, options.biofix)
    starts = layout[1]
    if len(starts) == 0:
        raise Trouble("no day of the data falls in a season: the biofix %s comes after the last day, %s" % (
            options.biofix, days[-1]))
    maps = output_names(options, starts, options.targets)
    if tmax.data.ndim - 1 != 2:
        maps = []
    check_outputs(options, [options.out] + [path for _, _, path in maps])
    units = tuple(sinedd.unit_symbol(p.data.attrs["units"]) if "units" in p.data.attrs else None for p in (tmax, tmin))
    wanted = options.unit if options.unit else next((u for u in units if u is not None), None)
    spatial = [d for d in tmax.data.dims if d != tmax.dim]
    targets = [sinedd._target(t) for t in options.targets]
    work = Work([part for part in tmax.parts], [part for part in tmin.parts], tmax.dim, spatial,
                [tmax.data.sizes[d] for d in spatial], options.lower, options.upper, units, wanted, layout[0],
                layout[4], [value for value, _ in targets], days[0].astype(np.int64))

    staging = Staging(options.out, stopping)
    joined = None
    try:
        if options.scheduler:
            from distributed import Client

            try:
                client = Client(options.scheduler, timeout="20s")
            except Exception as error:
                raise Trouble("the scheduler %s cannot be reached (%s)" % (shown(options.scheduler), shown(error))) from None
            joined = client
            count = max(1, len(client.scheduler_info().get("workers", {})))
            budget = worker_budget(client)
        elif workers is not None:
            if not workers.joined(client, stopping):
                raise Trouble("the local cluster's workers did not start: %s" % shown(worker_logs(workers)))
            count = workers.count
            budget = workers.memory_limit
        else:
            count, budget = 1, 2 ** 30
        regions = plan(work, budget, count, options.targets)
        progress = Progress(len(regions), not options.quiet and sys.stderr.isatty(), stopping)
        netcdf = staging.file(options.out)
        write_netcdf(netcdf, datasets, tmax, options, layout, wanted,
                     lambda writer: run_regions(work, regions, options.targets, writer, client, count, progress,
                                                stopping))
        if maps:
            draw_maps(netcdf, maps, options, staging)
        staging.commit([options.out] + [path for _, _, path in maps])
    finally:
        staging.remove()
        for _, dataset in datasets:
            dataset.close()
        if joined is not None:
            joined.close()
    return 0


def worker_logs(workers):
    texts = []
    for name in sorted(os.listdir(workers.directory)):
        if name.startswith("worker-") and name.endswith(".log"):
            with open(os.path.join(workers.directory, name), errors="replace") as log:
                lines = [line.strip() for line in log if line.strip()]
            if lines:
                texts.append(lines[-1])
    return "; ".join(texts[:3]) or "none joined within two minutes"


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    # The cluster's own notes (workers starting, files purged) and the libraries' notes on casts
    # of missing dates are not the user's business.
    logging.getLogger("distributed").setLevel(logging.ERROR)
    warnings.filterwarnings("ignore", category=RuntimeWarning, module="xarray")
    # The local scheduler's HTTP server (health and metrics, no dashboard) takes another port
    # of 127.0.0.1 when its usual one is taken, and says so.
    warnings.filterwarnings("ignore", message="Port .* is already in use", category=UserWarning)
    stopping = Stopping()
    try:
        options = parse_options(argv)
        if options.help:
            sys.stdout.write(USAGE)
            return 0
        if options.version:
            sys.stdout.write("sinedd-grid %s\nCopyright (c) 2026 The sinedd authors. MIT licence.\n" % sinedd.__version__)
            return 0
        stopping.take_signals()
        workers = None
        scratch = tempfile.mkdtemp(prefix="sinedd-grid-")
        stopping.undo_on_stop(lambda: shutil.rmtree(scratch, ignore_errors=True))
        try:
            jobs = options.jobs or processors()
            if not options.scheduler and jobs > 1:
                import netCDF4  # noqa: F401 -- imported once, for every worker to have
                import xarray  # noqa: F401

                from ._local_cluster import Workers, memory_of_each

                # Forked before any thread is: see _local_cluster.
                workers = Workers(jobs, memory_of_each(jobs), scratch, stopping)
            return stopping.run(lambda: compute(options, stopping, workers))
        finally:
            if workers is not None:
                workers.kill()
            shutil.rmtree(scratch, ignore_errors=True)
    except Trouble as trouble:
        sys.stderr.write("sinedd-grid: %s\n" % trouble)
        if trouble.status == EXIT_USAGE and not str(trouble).endswith("nothing is written"):
            sys.stderr.write("Try 'sinedd-grid --help' for more information.\n")
        return trouble.status
    except BrokenPipeError:
        return 128 + signal.SIGPIPE
