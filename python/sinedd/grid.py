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
    import xarray as xr

    if not os.path.exists(path):
        raise Trouble("%s: no such file" % shown(path))
    if os.path.isdir(path):
        raise Trouble("%s: a directory, not a NetCDF file" % shown(path))
    if not os.access(path, os.R_OK):
        raise Trouble("%s: permission denied" % shown(path))
    try:
        # Opened for its layout here; the workers read the values they need themselves.
        return xr.open_dataset(path, engine="netcdf4", chunks=None, cache=False, decode_times=True,
                               mask_and_scale=True)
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
    """One file's variable: its data, the file and the time axis."""

    def __init__(self, path, name, data, dim):
        self.path = path
        self.name = name
        self.data = data
        self.dim = dim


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
    values = piece.data[piece.dim].values
    if values.dtype.kind == "M":
        return values
    return np.array([np.datetime64(v.isoformat()) for v in values], dtype="datetime64[ns]")


def joined(pieces, extreme):
    """One variable over all its files, in order of time, its step checked to be a day."""
    import xarray as xr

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
    data = xr.concat([p.data for p in ordered], dim=first.dim) if len(ordered) > 1 else first.data
    return Piece(",".join(p.path for p in ordered), first.name, data, first.dim)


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


class Unfinished:
    """Outputs written under hidden names, renamed into place only when whole; removed on any
    other way out."""

    def __init__(self):
        self.paths = []

    def hidden_name(self, final):
        directory, name = os.path.split(os.path.abspath(final))
        descriptor, path = tempfile.mkstemp(prefix="." + name[:200] + ".", suffix=".part", dir=directory)
        os.close(descriptor)
        self.paths.append(path)
        return path

    def done(self, hidden, final):
        os.chmod(hidden, 0o666 & ~current_umask())
        os.replace(hidden, final)
        self.paths.remove(hidden)

    def remove(self):
        for path in self.paths:
            try:
                os.unlink(path)
            except OSError:
                pass
        self.paths = []


def current_umask():
    mask = os.umask(0o022)
    os.umask(mask)
    return mask


# ---------------------------------------------------------------------------------------------
# The computation


def chunked(data, dim, budget, workers):
    """The data in chunks of every day and a band of the grid's first dimension (all of the
    others), so that one chunk of each variable and what is made of it fit `budget` bytes, and
    each worker has several chunks to do: the last ones to finish are then small."""
    spatial = [d for d in data.dims if d != dim]
    days = data.sizes[dim]
    # A chunk's readings, their floats, the converted values and the days' DD: about six times
    # the float32 chunk itself is alive at once in a task.
    cells = max(1, budget // (days * 4 * 6 * 2))
    if workers > 1:
        all_cells = 1
        for d in spatial:
            all_cells *= data.sizes[d]
        cells = max(1, min(cells, all_cells // (4 * workers)))
    chunks = {dim: -1}
    if not spatial:
        return data.chunk(chunks)
    rest = 1
    for d in spatial[1:]:
        rest *= data.sizes[d]
    rows = max(1, cells // max(rest, 1))
    chunks[spatial[0]] = min(rows, data.sizes[spatial[0]])
    if rows == 1 and rest > cells and len(spatial) > 1:
        # A single row is more than a chunk: the second dimension is cut too.
        inner = 1
        for d in spatial[2:]:
            inner *= data.sizes[d]
        chunks[spatial[1]] = max(1, cells // max(inner, 1))
    return data.chunk(chunks)


class Progress:
    """A bar on standard error while a terminal shows it."""

    def __init__(self, total, enabled):
        self.total = max(total, 1)
        self.enabled = enabled
        self.shown = -1

    def update(self, done):
        if not self.enabled:
            return
        width = 40
        filled = int(width * done / self.total)
        if filled == self.shown and done < self.total:
            return
        self.shown = filled
        sys.stderr.write("\rsinedd-grid: [%s%s] %3d%% %d/%d chunks" % (
            "#" * filled, "." * (width - filled), 100 * done // self.total, done, self.total))
        sys.stderr.flush()

    def end(self):
        if self.enabled and self.shown >= 0:
            sys.stderr.write("\n")
            sys.stderr.flush()


def run_on_cluster(result, client, progress_wanted):
    from distributed import as_completed, futures_of

    persisted = client.persist(result)
    futures = futures_of(persisted)
    progress = Progress(len(futures), progress_wanted)
    progress.update(0)
    done = 0
    for future in as_completed(futures):
        done += 1
        progress.update(done)
        if future.status == "error":
            future.result()
    progress.end()
    return persisted.compute()


def run_here(result, progress_wanted):
    import dask
    from dask.callbacks import Callback

    graph_size = [0]
    done = [0]

    class Watch(Callback):
        def _start_state(self, dsk, state):
            graph_size[0] = len(state["ready"]) + len(state["waiting"]) + len(state.get("running", ()))
            self.progress = Progress(graph_size[0], progress_wanted)

        def _posttask(self, key, value, dsk, state, worker_id):
            done[0] += 1
            self.progress.update(done[0])

        def _finish(self, dsk, state, errored):
            self.progress.end()

    with dask.config.set(scheduler="synchronous"), Watch():
        return result.compute()


def worker_budget(client):
    limits = [w.get("memory_limit") or 0 for w in client.scheduler_info().get("workers", {}).values()]
    limits = [m for m in limits if m > 0]
    return min(limits) if limits else 2 ** 30


def local_cluster(jobs, scratch):
    import logging

    from distributed import Client, LocalCluster

    # Nothing listens beyond this machine, no dashboard is served, and the workers' spill files
    # go into a directory of the run's own, removed with it.
    cluster = LocalCluster(n_workers=jobs, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address=None, silence_logs=logging.ERROR, local_directory=scratch)
    return cluster, Client(cluster)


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


def outcome(result, datasets, tmax, options):
    """The Dataset to write: the seasons' variables with CF attributes, the grid's coordinates
    and grid mapping, totals of cells without a day of data left empty."""
    import xarray as xr

    out = result.copy()
    present = out["missing"] < out["days"]
    out["total"] = out["total"].where(present)
    out["total"].attrs = result["total"].attrs
    source = datasets[0][1]
    mapping = tmax.data.attrs.get("grid_mapping")
    for name, variable in out.data_vars.items():
        if name in ("total", "missing") or name.startswith("reached_"):
            if mapping:
                variable.attrs["grid_mapping"] = mapping
    if mapping and mapping in source.variables:
        out[mapping] = source[mapping].load()
    for name in list(out.coords):
        if name in source.coords and name != "season":
            out[name].attrs = dict(source[name].attrs)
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
    return out


def encoding_of(out):
    encoding = {}
    for name, variable in out.variables.items():
        if variable.dtype.kind == "M":
            encoding[name] = {"units": "days since 1970-01-01", "calendar": "proleptic_gregorian", "dtype": "int32"}
            if name.startswith("reached_"):
                encoding[name]["_FillValue"] = np.int32(-2147483647)
        elif name == "total":
            encoding[name] = {"_FillValue": np.float64(np.nan), "dtype": "float64"}
        elif name in ("missing", "days"):
            encoding[name] = {"dtype": "int32", "_FillValue": None}
        elif variable.dtype.kind == "f" and name not in out.data_vars:
            encoding[name] = {"_FillValue": None}
        if name in out.data_vars and variable.ndim >= 2:
            encoding.setdefault(name, {})["zlib"] = True
            encoding[name]["complevel"] = 4
    return encoding


def write_outputs(out, options, maps, unfinished):
    hidden = unfinished.hidden_name(options.out)
    try:
        with warnings.catch_warnings():
            # The dates not reached (NaT) become the fill value; numpy notes their cast on the way.
            warnings.simplefilter("ignore", RuntimeWarning)
            out.to_netcdf(hidden, format="NETCDF4", engine="netcdf4", encoding=encoding_of(out))
    except Exception as error:
        raise Trouble("%s: cannot be written (%s)" % (shown(options.out), shown(error))) from None
    written = [(hidden, options.out)]
    if maps:
        from . import maps as drawing

        unit = out.attrs["threshold_unit"]
        thresholds = "%s to %s %s" % (options.lower, options.upper, degree_sign(unit) if unit != "as the data" else "")
        for variable, day, path in maps:
            picture = unfinished.hidden_name(path)
            cells = out[variable].sel(season=np.datetime64(day, "ns"))
            if cells.ndim != 2:
                continue
            try:
                if variable == "total":
                    drawing.total_map(cells, "Degree-days of the season from %s, single sine, %s" % (
                        day, thresholds.strip()), degree_sign(unit) + " days" if unit != "as the data" else "", picture)
                else:
                    drawing.date_map(cells, "Date %s degree-days are reached, season from %s, %s" % (
                        variable[len("reached_"):], day, thresholds.strip()), picture)
            except Exception as error:
                raise Trouble("%s: cannot be drawn (%s)" % (shown(path), shown(error))) from None
            written.append((picture, path))
    for hidden_path, final in written:
        try:
            unfinished.done(hidden_path, final)
        except OSError as error:
            raise Trouble("%s: cannot be written (%s)" % (shown(final), error.strerror)) from None


# ---------------------------------------------------------------------------------------------


def compute(options):
    import sinedd.xarray as sx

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

    cluster = client = None
    unfinished = Unfinished()
    scratch = tempfile.mkdtemp(prefix="sinedd-grid-")
    try:
        if options.scheduler:
            from distributed import Client

            try:
                client = Client(options.scheduler, timeout="20s")
            except Exception as error:
                raise Trouble("the scheduler %s cannot be reached (%s)" % (shown(options.scheduler), shown(error))) from None
            budget = worker_budget(client)
            workers = max(1, len(client.scheduler_info().get("workers", {})))
        elif (options.jobs or processors()) > 1:
            cluster, client = local_cluster(options.jobs or processors(), scratch)
            budget = worker_budget(client)
            workers = options.jobs or processors()
        else:
            budget, workers = 2 ** 30, 1
        x = chunked(tmax.data, tmax.dim, budget, workers)
        n = chunked(tmin.data, tmin.dim, budget, workers)
        if x.dims != n.dims:
            n = n.transpose(*x.dims)
        n = n.chunk(x.chunks)
        dd = sx.season_degree_days(x, n, options.lower, options.upper, unit=options.unit)
        result = sx.seasons(dd.rename({tmax.dim: "time"}) if tmax.dim != "time" else dd, options.biofix,
                            options.targets)
        progress = not options.quiet and sys.stderr.isatty()
        computed = run_on_cluster(result, client, progress) if client else run_here(result, progress)
        out = outcome(computed, datasets, tmax, options)
        write_outputs(out, options, maps, unfinished)
    finally:
        unfinished.remove()
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()
        for _, dataset in datasets:
            dataset.close()
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


def stop(signum, frame):
    raise SystemExit(128 + signum)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    # The cluster's own notes (workers starting, files purged) and the libraries' notes on casts
    # of missing dates are not the user's business.
    logging.getLogger("distributed").setLevel(logging.ERROR)
    warnings.filterwarnings("ignore", category=RuntimeWarning, module="xarray")
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, stop)
    try:
        options = parse_options(argv)
        if options.help:
            sys.stdout.write(USAGE)
            return 0
        if options.version:
            sys.stdout.write("sinedd-grid %s\nCopyright (c) 2026 The sinedd authors. MIT licence.\n" % sinedd.__version__)
            return 0
        return compute(options)
    except Trouble as trouble:
        sys.stderr.write("sinedd-grid: %s\n" % trouble)
        if trouble.status == EXIT_USAGE and not str(trouble).endswith("nothing is written"):
            sys.stderr.write("Try 'sinedd-grid --help' for more information.\n")
        return trouble.status
    except KeyboardInterrupt:
        sys.stderr.write("sinedd-grid: interrupted; nothing is written\n")
        return 128 + signal.SIGINT
    except BrokenPipeError:
        return 128 + signal.SIGPIPE
