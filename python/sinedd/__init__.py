"""Degree-days by the single-sine method over arrays, bit for bit those of the sinedd calculator.

    ddl, ddu, dd = sinedd.degree_days(tmax, tmin, 10, 30)
    result = sinedd.seasons(dd, dates, biofix="3/1", targets=[250, 500])

`degree_days` is the calculator's day: every pair of values gives its singles, and it applies no
range or marker. `season_degree_days` and `seasons` count days as sinedd-season does: a missing
value (NaN), a value outside the plausible range of its unit and a maximum below its minimum are
missing days, never 0. `sinedd.xarray` does the same on xarray DataArrays, with Dask.
"""

import collections as _collections
import os as _os

import numpy as _np

from . import _core
from ._calendar import Biofix, parse_biofix, season_starts

__all__ = [
    "Biofix",
    "DegreeDays",
    "Seasons",
    "convert",
    "degree_days",
    "number_of_text",
    "parse_biofix",
    "plausible_range",
    "season_degree_days",
    "seasons",
    "unit_symbol",
]

__version__ = "1.0.0"


def _threads(threads):
    if threads is None:
        try:
            return len(_os.sched_getaffinity(0))
        except AttributeError:
            return _os.cpu_count() or 1
    threads = int(threads)
    if threads < 1:
        raise ValueError("threads must be at least 1")
    return threads


def number_of_text(text):
    """A number typed as text, by the calculator's own number rule (a double)."""
    return _core.number_of_text(str(text))


def unit_symbol(name):
    """'C', 'F' or 'K' for the name of a temperature unit ('degC', 'degrees_F', 'K', '°C', ...),
    None for any other name."""
    return _core.unit_symbol(str(name))


def plausible_range(unit):
    """The plausible air temperatures (lowest, highest, both included) in a unit; None: unknown."""
    return _core.plausible_range(None if unit is None else str(unit))


def _stored(values, what):
    """Values as the calculator stores them: float32 as they are, anything else numeric rounded to
    the nearest single (an overflow becomes infinite, which the arithmetic then refuses)."""
    array = _np.asarray(values)
    if array.dtype == _np.float32:
        return array
    if array.dtype.kind not in "fiub":
        raise TypeError("%s must be numbers, not %s" % (what, array.dtype))
    with _np.errstate(over="ignore", invalid="ignore"):
        return array.astype(_np.float32)


def _threshold(value, what):
    """A threshold: a text by the calculator's number rule, a number rounded to single."""
    if isinstance(value, str):
        with _np.errstate(over="ignore"):
            return _np.float32(number_of_text(value))
    return _stored(value, what)


class DegreeDays(_collections.namedtuple("DegreeDays", "ddl ddu dd")):
    """DDL, DDU and DD as float32 arrays; `refused`: the number of days the arithmetic refused
    (NaN in all three)."""

    def __new__(cls, ddl, ddu, dd, refused=0):
        self = super().__new__(cls, ddl, ddu, dd)
        self.refused = int(refused)
        return self

    def __getnewargs__(self):
        return (self.ddl, self.ddu, self.dd, self.refused)


def degree_days(tmax, tmin, lower, upper, *, threads=None):
    """The day of the sinedd calculator over arrays of any broadcastable shape.

    Returns `DegreeDays(ddl, ddu, dd)`, float32 arrays of the broadcast shape, each element bit
    for bit the single sinedd computes for that day. float32 inputs are taken as they are; other
    numbers are first rounded to single, as a store does. A threshold given as text is read by
    sinedd's number rule, as its prompts read it. NaN in gives NaN out. A day the arithmetic
    refuses (an overflow) gives NaN in all three, counted in `.refused`; nothing is raised from
    the middle of an array. The work is split among `threads` threads (default: one per
    processor this process may use), without the interpreter's lock.
    """
    arrays = [_stored(tmax, "tmax"), _stored(tmin, "tmin"), _threshold(lower, "lower"), _threshold(upper, "upper")]
    shape = _np.broadcast_shapes(*(a.shape for a in arrays))
    views = [_np.broadcast_to(a, shape) for a in arrays]
    ddl, ddu, dd, refused = _core.degree_days(*views, threads=_threads(threads))
    return DegreeDays(ddl, ddu, dd, refused)


def _unit_or_none(unit, what):
    if unit is None:
        return None
    symbol = _core.unit_symbol(str(unit))
    if symbol is None:
        raise ValueError("unknown unit %r for %s" % (unit, what))
    return symbol


def _readings(values, what):
    array = _np.asarray(values)
    if array.dtype in (_np.float32, _np.float64):
        return array
    if array.dtype.kind not in "fiub":
        raise TypeError("%s must be numbers, not %s" % (what, array.dtype))
    return array.astype(_np.float64)


def season_degree_days(tmax, tmin, lower, upper, *, tmax_unit=None, tmin_unit=None, unit=None,
                       threads=None, counts=False):
    """Each day's DD as sinedd-season counts it, NaN for a missing day.

    A reading is missing when it is NaN or outside the plausible range of its unit (`tmax_unit`,
    `tmin_unit`; None: unknown, -130 to 140). Readings in another unit than `unit` (the
    thresholds' unit; None: the readings' own) are converted by the one rule and rounded once to
    single; others are rounded to single as a store does. A maximum below its minimum and a day
    the arithmetic refuses are missing too. With counts=True, also a dict of how many days were
    missing for each reason.
    """
    x = _readings(tmax, "tmax")
    n = _readings(tmin, "tmin")
    if x.dtype != n.dtype:
        x, n = x.astype(_np.float64), n.astype(_np.float64)
    shape = _np.broadcast_shapes(x.shape, n.shape)
    x, n = _np.broadcast_to(x, shape), _np.broadcast_to(n, shape)
    wanted = _unit_or_none(unit, "the thresholds")
    low, high = _threshold(lower, "lower"), _threshold(upper, "upper")
    if _np.ndim(low) or _np.ndim(high):
        raise ValueError("the thresholds of season_degree_days are single numbers")
    dd, tally = _core.season_degree_days(
        x, n, float(low), float(high), _unit_or_none(tmax_unit, "tmax"), _unit_or_none(tmin_unit, "tmin"),
        wanted, threads=_threads(threads))
    return (dd, tally) if counts else dd


def convert(values, from_unit, to_unit, *, threads=None):
    """Temperatures in `from_unit` as the singles of `to_unit`, by the one conversion rule; NaN
    stays NaN."""
    array = _readings(values, "values")
    return _core.convert(array, _unit_or_none(from_unit, "values"), _unit_or_none(to_unit, "the result"),
                         threads=_threads(threads))


def _target(value):
    """A target's value (a double) and its label, as sinedd-season names its column."""
    if isinstance(value, str):
        text = value.strip()
        return number_of_text(text), text
    number = float(value)
    if number.is_integer() and abs(number) < 1e15:
        return number, str(int(number))
    return number, repr(number)


class Seasons:
    """Totals of seasons, as the rows of sinedd-season's summary, for every cell at once.

    Per season (the last axis of the per-cell arrays): `start` (the biofix's date), `first` and
    `last` (the season's first and last day among the dates), `days` (its days, missing ones
    included) and `partial` (its biofix lies before the first date). Per cell and season:
    `total` (the running total in double precision after its last day), `missing` (its missing
    days) and, per target label in `targets`, `reached[label]`: the first date the running total
    reaches the target (NaT: not reached).
    """

    def __init__(self, start, first, last, days, partial, total, missing, reached, targets):
        self.start = start
        self.first = first
        self.last = last
        self.days = days
        self.partial = partial
        self.total = total
        self.missing = missing
        self.reached = reached
        self.targets = targets

    def __repr__(self):
        return "<Seasons: %d season(s) from %s, cells %s, targets %s>" % (
            len(self.start), self.start[0] if len(self.start) else "-", self.total.shape[:-1], list(self.targets))


def _dates(dates, count):
    days = _np.asarray(dates)
    if days.dtype.kind == "O" or days.dtype.kind in "US":
        days = _np.array([_np.datetime64(d, "D") for d in days.ravel()], dtype="datetime64[D]").reshape(days.shape)
    if days.dtype.kind != "M":
        raise TypeError("dates must be dates (datetime64, datetime.date or ISO texts)")
    days = days.astype("datetime64[D]")
    if days.ndim != 1 or len(days) != count:
        raise ValueError("one date is needed for each of the %d days" % count)
    if _np.isnat(days).any():
        raise ValueError("a date is missing (NaT)")
    if count > 1 and not (_np.diff(days.astype(_np.int64)) > 0).all():
        raise ValueError("the dates are not in increasing order, each after the one before")
    return days


def season_layout(dates, biofix):
    """The seasons of a run of dates: per day its season's index (-1: none), and per season its
    start, first and last day, days and whether it is partial. The dates must follow one another
    day by day."""
    biofix = parse_biofix(biofix)
    starts = season_starts(dates, biofix)
    counted = ~_np.isnat(starts)
    unique, index = _np.unique(starts[counted], return_inverse=True)
    season_of_day = _np.full(len(dates), -1, dtype=_np.int32)
    season_of_day[counted] = index
    first = _np.array([dates[season_of_day == s][0] for s in range(len(unique))], dtype="datetime64[D]")
    last = _np.array([dates[season_of_day == s][-1] for s in range(len(unique))], dtype="datetime64[D]")
    days = _np.bincount(index, minlength=len(unique)).astype(_np.int64)
    partial = unique < first
    return season_of_day, unique.astype("datetime64[D]"), first, last, days, partial


def seasons(dd, dates, biofix="1/1", targets=(), *, axis=-1, threads=None):
    """Season totals of daily degree-days, as sinedd-season makes them.

    `dd`: the days' DD (NaN: a missing day), `dates` along `axis`, in increasing order; dates
    absent between two others are missing days, as lines absent from a weather file are. Days
    before a one-season biofix belong to no season. `targets`: numbers, or texts read by the
    calculator's number rule, as sinedd-season reads its -t. Returns a `Seasons`.
    """
    values = _stored(dd, "dd")
    values = _np.moveaxis(values, axis, -1) if values.ndim else values.reshape(1)
    days = _dates(dates, values.shape[-1])
    if len(days) > 1 and days[-1] - days[0] + 1 != len(days):
        # Absent days are missing days: the days laid out in full, NaN where none was given.
        full = _np.arange(days[0], days[-1] + 1, dtype="datetime64[D]")
        spread = _np.full(values.shape[:-1] + (len(full),), _np.nan, dtype=_np.float32)
        spread[..., (days - days[0]).astype(_np.int64)] = values
        values, days = spread, full
    season_of_day, start, first, last, count, partial = season_layout(days, biofix)
    wanted = [_target(t) for t in ([targets] if isinstance(targets, (str, int, float)) else targets)]
    labels = [label for _, label in wanted]
    if len(set(labels)) != len(labels):
        raise ValueError("a target is given twice: %s" % ", ".join(labels))
    cells = values.shape[:-1]
    flat = values.reshape(-1, values.shape[-1])
    total, missing, reached = _core.season_totals(
        flat, season_of_day, len(start), [value for value, _ in wanted], threads=_threads(threads))
    shape = cells + (len(start),)
    reached_dates = {}
    for t, (_, label) in enumerate(wanted):
        index = reached[:, :, t]
        dates_reached = _np.where(index >= 0, days[0] + index.clip(0), _np.datetime64("NaT", "D"))
        reached_dates[label] = dates_reached.astype("datetime64[D]").reshape(shape)
    return Seasons(start, first, last, count, partial, total.reshape(shape), missing.reshape(shape),
                   reached_dates, tuple(label for _, label in wanted))
