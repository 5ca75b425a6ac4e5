"""The work of sinedd-grid, one region of the grid at a time: a block of cells over every day, read
from the NetCDF files and made into its season totals, on a worker of the cluster or in the
command's own process, the same way. A region's results are small (a few numbers per cell and
season), so the command takes them one at a time, in order, and writes them as they come.
"""

import collections
import os

import numpy as np

import sinedd
from sinedd import _core

# The fill value of a date that is not reached (days since 1970-01-01, int32).
NOT_REACHED = np.int32(-2147483647)

# About how many bytes of a region's readings, their days and what a task makes of them are
# alive at once, per cell and day: two readings in float32 (eight bytes each once decoded or
# joined from several files), the DD, and the copies that decoding a fill value makes.
BYTES_OF_A_CELL_DAY = 48
# No region's results pass this many bytes, whatever the workers' memory: the command holds a
# few of them at once.
RESULT_BYTES_OF_A_REGION = 4 * 2 ** 20


def open_netcdf(path):
    """A NetCDF file as xarray decodes it (fill values and packing), its values read lazily."""
    import xarray as xr

    return xr.open_dataset(path, engine="netcdf4", chunks=None, cache=False, decode_times=True, mask_and_scale=True)


class Part:
    """One file's share of a variable: the file, the variable's name in it, its days."""

    __slots__ = ("path", "name", "days")

    def __init__(self, path, name, days):
        self.path = path
        self.name = name
        self.days = days

    def __getstate__(self):
        return (self.path, self.name, self.days)

    def __setstate__(self, state):
        self.path, self.name, self.days = state


class Work:
    """What every region of a run shares: the files of the maximum and the minimum in order of
    time, the grid's dimensions, the thresholds and units, the seasons and the targets."""

    def __init__(self, tmax, tmin, time_dim, dims, sizes, lower, upper, units, wanted, season_of_day, season_days,
                 targets, first_day):
        self.tmax = list(tmax)
        self.tmin = list(tmin)
        self.time_dim = time_dim
        self.dims = tuple(dims)
        self.sizes = tuple(int(s) for s in sizes)
        self.lower = lower
        self.upper = upper
        self.units = tuple(units)
        self.wanted = wanted
        self.season_of_day = np.ascontiguousarray(season_of_day, dtype=np.int32)
        self.season_days = np.asarray(season_days, dtype=np.int64)
        self.targets = [float(t) for t in targets]
        self.first_day = int(first_day)   # days since 1970-01-01

    @property
    def seasons(self):
        return len(self.season_days)

    @property
    def days(self):
        return len(self.season_of_day)

    def names(self, labels):
        return ["total", "missing"] + ["reached_" + label for label in labels]


class RegionError(Exception):
    """A region that could not be read, with the reason in words (it crosses from a worker to
    the command)."""


# Files stay open in a worker from one region to the next, as long as they are the same files.
_open = collections.OrderedDict()
_KEPT_OPEN = 32


def _dataset(path):
    info = os.stat(path)
    identity = (info.st_dev, info.st_ino, info.st_size, info.st_mtime_ns)
    entry = _open.get(path)
    if entry is not None and entry[0] == identity:
        _open.move_to_end(path)
        return entry[1]
    if entry is not None:
        del _open[path]
        entry[1].close()
    dataset = open_netcdf(path)
    _open[path] = (identity, dataset)
    while len(_open) > _KEPT_OPEN:
        _, (_, old) = _open.popitem(last=False)
        old.close()
    return dataset


def _readings(parts, work, region):
    """A variable's values over the region and every day: (days, *region), in order of time."""
    selection = {dim: slice(lo, hi) for dim, (lo, hi) in zip(work.dims, region)}
    pieces = []
    for part in parts:
        try:
            variable = _dataset(part.path)[part.name]
            pieces.append(variable.isel(selection).transpose(work.time_dim, *work.dims).values)
        except (OSError, RuntimeError, KeyError, ValueError) as error:
            raise RegionError("%s: %s cannot be read (%s)" % (part.path, part.name, error)) from None
        if pieces[-1].shape[0] != part.days:
            raise RegionError("%s: %s changed while it was read" % (part.path, part.name))
    return pieces[0] if len(pieces) == 1 else np.concatenate(pieces, axis=0)


def compute(work, region):
    """The season totals of a region (a (start, stop) per dimension of the grid): a dict of
    arrays of shape (seasons, *region), `total` (float64, NaN for a cell without a day of data
    in the season), `missing` (int32), and `reached_N` for the N-th target (int32 days since
    1970-01-01, NOT_REACHED where the total never reaches it)."""
    x = _readings(work.tmax, work, region)
    n = _readings(work.tmin, work, region)
    # As sinedd.xarray.season_degree_days takes them: two readings of one float type as they
    # are, any other pair as doubles.
    if x.dtype != n.dtype or x.dtype not in (np.float32, np.float64):
        x, n = x.astype(np.float64), n.astype(np.float64)
    dd = sinedd.season_degree_days(x, n, work.lower, work.upper, tmax_unit=work.units[0], tmin_unit=work.units[1],
                                   unit=work.wanted, threads=1)
    del x, n
    shape = dd.shape[1:]
    cells = int(np.prod(shape, dtype=np.int64))
    # Cell by cell along the days, as a view: the kernel walks a tile of cells day by day.
    by_cell = dd.reshape(work.days, cells).T
    total, missing, reached = _core.season_totals(by_cell, work.season_of_day, work.seasons, work.targets, threads=1)
    del dd, by_cell
    out_shape = (work.seasons,) + shape
    empty = missing >= work.season_days[np.newaxis, :]
    total[empty] = np.nan
    results = [np.ascontiguousarray(total.T).reshape(out_shape),
               np.ascontiguousarray(missing.T, dtype=np.int32).reshape(out_shape)]
    for t in range(len(work.targets)):
        index = reached[:, :, t]
        when = np.where(index >= 0, index + work.first_day, NOT_REACHED).astype(np.int32)
        results.append(np.ascontiguousarray(when.T).reshape(out_shape))
    return results


def plan(work, budget, workers, labels):
    """The regions of the grid, in the order the output is written (by the first dimension,
    then the second): each small enough that a task of it fits `budget` bytes and its results
    RESULT_BYTES_OF_A_REGION, and, with several workers, about four of them per worker at
    least, so that the last to finish are small."""
    sizes = work.sizes
    if not sizes:
        return [()]
    all_cells = int(np.prod(sizes, dtype=np.int64))
    result_bytes = work.seasons * (8 + 4 + 4 * len(labels))
    cells = max(1, budget // (max(work.days, 1) * BYTES_OF_A_CELL_DAY))
    cells = max(1, min(cells, RESULT_BYTES_OF_A_REGION // max(result_bytes, 1)))
    if workers > 1:
        cells = max(1, min(cells, all_cells // (4 * workers)))
    rest = int(np.prod(sizes[1:], dtype=np.int64))
    whole_rest = [(0, s) for s in sizes[1:]]
    if cells >= rest or len(sizes) == 1:
        rows = max(1, cells // max(rest, 1))
        return [((r, min(r + rows, sizes[0])),) + tuple(whole_rest) for r in range(0, sizes[0], rows)]
    # A row is more than a region: the second dimension is cut too.
    inner = int(np.prod(sizes[2:], dtype=np.int64))
    columns = max(1, cells // max(inner, 1))
    return [((r, r + 1), (c, min(c + columns, sizes[1]))) + tuple(whole_rest[1:])
            for r in range(sizes[0]) for c in range(0, sizes[1], columns)]
