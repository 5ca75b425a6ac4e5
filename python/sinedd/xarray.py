"""sinedd on xarray DataArrays, lazily and in parallel with Dask (`xarray.apply_ufunc`).

    import sinedd.xarray as sx
    days = sx.degree_days(ds.tmax, ds.tmin, 10, 30, unit="C")        # a Dataset: ddl, ddu, dd
    dd = sx.season_degree_days(ds.tmax, ds.tmin, 10, 30, unit="C")   # missing days as NaN
    totals = sx.seasons(dd, biofix="3/1", targets=[250, 500])        # total, days, missing, reached_*

Units come from each DataArray's CF `units` attribute ("K", "degC", "degF" and their spellings)
and are converted by the one rule to `unit`, the thresholds' unit (None: the data's own). The
thresholds and targets are never converted. Coordinates are kept, and the attributes of the
input but those that describe its values (units, names, packing, fill values).
"""

import numpy as np
import xarray as xr

import sinedd
from sinedd import _core

# Attributes of a temperature that do not describe a degree-day.
_VALUE_ATTRIBUTES = {
    "units", "standard_name", "long_name", "cell_methods", "valid_min", "valid_max", "valid_range",
    "_FillValue", "missing_value", "scale_factor", "add_offset", "actual_range", "description", "comment",
    "var_desc", "level_desc", "statistic", "dataset", "parent_stat", "GRIB_name", "GRIB_shortName", "GRIB_units",
}

_DEGREE_DAY_UNITS = {"C": "degC d", "F": "degF d", "K": "K d", None: "1"}


def unit_of(array, what="the data"):
    """The temperature unit ('C', 'F', 'K') of a DataArray's `units` attribute; None without
    one. Raises ValueError for a unit that is not a temperature unit."""
    units = array.attrs.get("units")
    if units is None:
        return None
    symbol = _core.unit_symbol(str(units))
    if symbol is None:
        raise ValueError("unknown unit %r of %s" % (units, what))
    return symbol


def _wanted(unit, units):
    if unit is not None:
        symbol = _core.unit_symbol(str(unit))
        if symbol is None:
            raise ValueError("unknown unit %r for the thresholds" % (unit,))
        return symbol
    known = {u for u in units if u is not None}
    if len(known) > 1:
        raise ValueError("the maximum and the minimum are in different units (%s): give unit=" %
                         " and ".join(sorted(known)))
    return known.pop() if known else None


def _kept_attributes(array):
    return {k: v for k, v in array.attrs.items() if k not in _VALUE_ATTRIBUTES}


def _threads_for(*arrays):
    # Inside a Dask task the scheduler already runs one task per thread or process.
    return 1 if any(a.chunks is not None for a in arrays) else None


def _threshold_text(value):
    return sinedd._target(value)[1]


def _converted(array, source, wanted, threads):
    if source is None or wanted is None or source == wanted:
        return array
    return xr.apply_ufunc(sinedd.convert, array, kwargs={"from_unit": source, "to_unit": wanted, "threads": threads},
                          dask="parallelized", output_dtypes=[np.float32], keep_attrs=False)


def _day_attributes(tmax, lower, upper, wanted, name):
    attrs = _kept_attributes(tmax)
    attrs.update({
        "long_name": name,
        "units": _DEGREE_DAY_UNITS[wanted],
        "lower_threshold": _threshold_text(lower),
        "upper_threshold": _threshold_text(upper),
        "threshold_unit": wanted or "as the data",
        "method": "single sine, horizontal cutoff",
    })
    return attrs


def degree_days(tmax, tmin, lower, upper, unit=None):
    """DDL, DDU and DD of every day, as a Dataset of float32 DataArrays, each value bit for bit
    sinedd's single for the day (the calculator's day: no range check, no marker). NaN in gives
    NaN out, and a day the arithmetic refuses gives NaN in all three."""
    units = (unit_of(tmax, "tmax"), unit_of(tmin, "tmin"))
    wanted = _wanted(unit, units)
    threads = _threads_for(tmax, tmin)
    x = _converted(tmax, units[0], wanted, threads)
    n = _converted(tmin, units[1], wanted, threads)

    def days(a, b):
        result = sinedd.degree_days(a, b, lower, upper, threads=threads)
        return result.ddl, result.ddu, result.dd

    ddl, ddu, dd = xr.apply_ufunc(days, x, n, output_core_dims=[[]] * 3, dask="parallelized",
                                  output_dtypes=[np.float32] * 3,
                                  keep_attrs=False)
    names = {
        "ddl": "degree-days above the lower threshold",
        "ddu": "degree-days above the upper threshold",
        "dd": "degree-days between the thresholds",
    }
    out = xr.Dataset({"ddl": ddl, "ddu": ddu, "dd": dd})
    for name, text in names.items():
        out[name].attrs = _day_attributes(tmax, lower, upper, wanted, text)
    return out


def season_degree_days(tmax, tmin, lower, upper, unit=None):
    """Each day's DD as sinedd-season counts it: NaN for a missing day (a NaN or fill value, a
    reading outside the plausible range of its unit, a maximum below its minimum, a day the
    arithmetic refuses)."""
    units = (unit_of(tmax, "tmax"), unit_of(tmin, "tmin"))
    wanted = _wanted(unit, units)
    threads = _threads_for(tmax, tmin)

    def days(a, b):
        return sinedd.season_degree_days(a, b, lower, upper, tmax_unit=units[0], tmin_unit=units[1], unit=wanted,
                                         threads=threads)

    x, n = tmax, tmin
    if x.dtype != n.dtype or x.dtype not in (np.float32, np.float64):
        x, n = x.astype(np.float64), n.astype(np.float64)
    dd = xr.apply_ufunc(days, x, n, dask="parallelized", output_dtypes=[np.float32], keep_attrs=False)
    dd.attrs = _day_attributes(tmax, lower, upper, wanted, "degree-days between the thresholds")
    dd.name = "dd"
    return dd


def _daily_dates(values, dim):
    """The time coordinate as days; cftime dates of the proleptic Gregorian or standard calendar
    after 1582 are taken, other calendars refused."""
    if values.dtype.kind == "M":
        return values.astype("datetime64[D]")
    try:
        return np.array([np.datetime64(v.isoformat()[:10], "D") for v in values], dtype="datetime64[D]")
    except Exception as error:  # a calendar whose dates numpy does not know
        raise ValueError("the %s coordinate is not of dates of the Gregorian calendar: %s" % (dim, error)) from None


def seasons(dd, biofix="1/1", targets=(), dim="time"):
    """Season totals of every cell, as sinedd-season's summary gives them for a station: a
    Dataset over a `season` dimension (its coordinate: each season's start) and the cells'
    own dimensions, with `total` (the running total in double precision), `missing` (missing
    days), `reached_TARGET` (the first date the total reaches each target, NaT: not reached)
    per cell, and `days`, `first`, `last` and `partial` per season."""
    if dim not in dd.dims:
        raise ValueError("dd has no dimension %r" % dim)
    days = _daily_dates(np.asarray(dd[dim].values), dim)
    if len(days) > 1 and not (np.diff(days.astype(np.int64)) > 0).all():
        raise ValueError("the dates along %s are not in increasing order, one day at most" % dim)
    dd = dd.assign_coords({dim: days.astype("datetime64[ns]")})
    if len(days) > 1 and days[-1] - days[0] + 1 != len(days):
        # Absent days are missing days, as lines absent from a weather file are.
        full = np.arange(days[0], days[-1] + 1, dtype="datetime64[D]")
        dd = dd.reindex({dim: full.astype("datetime64[ns]")})
        days = full
    if dd.chunks is not None:
        dd = dd.chunk({dim: -1})
    season_of_day, start, first, last, count, partial = sinedd.season_layout(days, biofix)
    wanted = [sinedd._target(t) for t in ([targets] if isinstance(targets, (str, int, float)) else targets)]
    labels = [label for _, label in wanted]
    if len(set(labels)) != len(labels):
        raise ValueError("a target is given twice: %s" % ", ".join(labels))
    values = [value for value, _ in wanted]
    threads = _threads_for(dd)
    seasons_count = len(start)
    day0 = days[0] if len(days) else np.datetime64("1970-01-01", "D")

    def block(data):
        cells = data.shape[:-1]
        flat = sinedd._stored(data, "dd").reshape(-1, data.shape[-1])
        total, missing, reached = _core.season_totals(flat, season_of_day, seasons_count, values,
                                                      threads=sinedd._threads(threads))
        shape = cells + (seasons_count,)
        out = [total.reshape(shape), missing.reshape(shape)]
        for t in range(len(values)):
            index = reached[:, :, t]
            when = np.where(index >= 0, (day0 + index.clip(0)).astype("datetime64[ns]"), np.datetime64("NaT", "ns"))
            out.append(when.reshape(shape))
        return tuple(out)

    results = xr.apply_ufunc(
        block, dd, input_core_dims=[[dim]], output_core_dims=[["season"]] * (2 + len(values)),
        dask="parallelized", output_dtypes=[np.float64, np.int64] + [np.dtype("datetime64[ns]")] * len(values),
        dask_gufunc_kwargs={"output_sizes": {"season": seasons_count}}, keep_attrs=False)
    order = ["season"] + [d for d in dd.dims if d != dim]
    kept = {k: v for k, v in _kept_attributes(dd).items()
            if k not in ("lower_threshold", "upper_threshold", "threshold_unit", "method")}
    unit_text = dd.attrs.get("units", "1")
    out = xr.Dataset(coords={"season": ("season", start.astype("datetime64[ns]"))})
    out["total"] = results[0].transpose(*order)
    out["total"].attrs = dict(kept, long_name="degree-days of the season, from its biofix to its last day",
                              units=unit_text)
    out["days"] = ("season", count)
    out["days"].attrs = {"long_name": "days of the season, missing days included", "units": "1"}
    out["missing"] = results[1].transpose(*order)
    out["missing"].attrs = dict(kept, long_name="missing days of the season", units="1")
    for t, label in enumerate(labels):
        name = "reached_" + label
        out[name] = results[2 + t].transpose(*order)
        out[name].attrs = dict(kept, long_name="first day the season's running total reaches %s" % label,
                               target=label)
    out["first"] = ("season", first.astype("datetime64[ns]"))
    out["first"].attrs = {"long_name": "first day of the season among the data"}
    out["last"] = ("season", last.astype("datetime64[ns]"))
    out["last"].attrs = {"long_name": "last day of the season among the data"}
    out["partial"] = ("season", partial.astype(np.int8))
    out["partial"].attrs = {"long_name": "the season's biofix lies before the first day of the data",
                            "flag_values": np.array([0, 1], dtype=np.int8), "flag_meanings": "complete partial"}
    out["season"].attrs = {"long_name": "start of the season (its biofix)", "standard_name": "time"}
    for name in ("lower_threshold", "upper_threshold", "threshold_unit", "method"):
        if name in dd.attrs:
            out.attrs[name] = dd.attrs[name]
    out.attrs["biofix"] = biofix if isinstance(biofix, str) else str(sinedd.parse_biofix(biofix))
    return out
