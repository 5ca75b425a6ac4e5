"""Dates of seasons: the biofix as sinedd-season reads it, and the season of each day."""

import datetime as _dt
import re as _re

import numpy as _np

_FULL_US = _re.compile(r"^(\d{1,2})/(\d{1,2})/(\d{4}|\d{2})$")
_ISO = _re.compile(r"^(\d{4})-(\d{2})-(\d{2})$")
_MONTH_DAY = _re.compile(r"^(\d{1,2})/(\d{1,2})$|^(\d{2})-(\d{2})$")


class Biofix:
    """Where a season's running total starts: every year on a month and day, or once, on a date."""

    __slots__ = ("month", "day", "date")

    def __init__(self, month=None, day=None, date=None):
        self.month = month
        self.day = day
        self.date = date  # numpy.datetime64[D] for a single season

    @property
    def every_year(self):
        return self.date is None

    def __repr__(self):
        if self.every_year:
            return "Biofix(every year on %d/%d)" % (self.month, self.day)
        return "Biofix(once, on %s)" % self.date


def _civil(year, month, day):
    try:
        return _dt.date(year, month, day)
    except ValueError:
        return None


def parse_biofix(value):
    """A biofix from M/D or MM-DD (every year), M/D/YYYY, M/D/YY or YYYY-MM-DD (one season), or a
    date object (one season). Raises ValueError for anything else."""
    if isinstance(value, Biofix):
        return value
    if isinstance(value, (_dt.date, _np.datetime64)):
        return Biofix(date=_np.datetime64(value, "D"))
    if not isinstance(value, str):
        raise ValueError("invalid biofix %r: not M/D, M/D/YYYY or YYYY-MM-DD" % (value,))
    text = value.strip()
    match = _FULL_US.match(text)
    if match:
        month, day, year = int(match.group(1)), int(match.group(2)), match.group(3)
        # Two-digit years as sinedd-season reads them: 00-68 are 20YY, 69-99 19YY.
        number = int(year)
        if len(year) == 2:
            number += 2000 if number <= 68 else 1900
        date = _civil(number, month, day)
        if date is not None:
            return Biofix(date=_np.datetime64(date, "D"))
    match = _ISO.match(text)
    if match:
        date = _civil(int(match.group(1)), int(match.group(2)), int(match.group(3)))
        if date is not None:
            return Biofix(date=_np.datetime64(date, "D"))
    match = _MONTH_DAY.match(text)
    if match:
        month = int(match.group(1) or match.group(3))
        day = int(match.group(2) or match.group(4))
        # Any day a month has in some year: 2/29 falls on 3/1 in a common year.
        if _civil(2000, month, day) is not None:
            return Biofix(month=month, day=day)
    raise ValueError("invalid biofix %r: not M/D, M/D/YYYY or YYYY-MM-DD" % (value,))


def _year_days(years, month, day):
    """The day of the biofix in each year, as datetime64[D]; 29 February is 1 March in a common year."""
    years = _np.asarray(years, dtype=_np.int64)
    first_of_month = (years - 1970).astype("datetime64[Y]").astype("datetime64[M]") + (month - 1)
    days = first_of_month.astype("datetime64[D]") + (day - 1)
    return days


def season_starts(days, biofix):
    """The start of the season of each day (datetime64[D]), NaT for a day before a single season."""
    days = _np.asarray(days, dtype="datetime64[D]")
    if not biofix.every_year:
        return _np.where(days >= biofix.date, biofix.date, _np.datetime64("NaT", "D"))
    years = days.astype("datetime64[Y]").astype(_np.int64) + 1970
    this_year = _year_days(years, biofix.month, biofix.day)
    last_year = _year_days(years - 1, biofix.month, biofix.day)
    return _np.where(days >= this_year, this_year, last_year)
