"""sinedd.xarray: the module's days on DataArrays, lazily with Dask, their units read and
converted by the one rule, coordinates and attributes kept."""

import numpy as np
import pytest
import xarray as xr

import sinedd
import sinedd.xarray as sx
from conftest import seasonal_temperatures

TIMES = np.arange(np.datetime64("2003-01-01"), np.datetime64("2003-03-01"))


def arrays(units_max="K", units_min="K"):
    tx, tn = seasonal_temperatures(len(TIMES), 4, 6, seed=12)
    coords = {"time": TIMES, "y": np.arange(4.0), "x": np.arange(6.0), "lat": (("y", "x"), np.ones((4, 6)))}
    make = lambda v, u: xr.DataArray(v, dims=("time", "y", "x"), coords=coords,
                                     attrs={"units": u, "standard_name": "air_temperature", "grid_mapping": "crs",
                                            "source": "a model"})
    return make(tx, units_max), make(tn, units_min), tx, tn


def bits(a):
    return np.asarray(a, dtype=np.float32).view(np.uint32)


def test_lazy_days_are_the_numpy_days_of_the_converted_singles():
    x, n, tx, tn = arrays()
    lazy = sx.degree_days(x.chunk({"y": 2}), n.chunk({"y": 2}), 10, 30, unit="degC")
    assert lazy.dd.chunks is not None
    days = lazy.compute()
    plain = sinedd.degree_days(sinedd.convert(tx, "K", "C"), sinedd.convert(tn, "K", "C"), 10, 30)
    for name, values in zip(("ddl", "ddu", "dd"), plain):
        assert (bits(days[name].values) == bits(values)).all(), name
    assert (days.lat.values == 1).all() and list(days.dd.dims) == ["time", "y", "x"]
    attrs = days.dd.attrs
    assert attrs["units"] == "degC d" and attrs["grid_mapping"] == "crs" and attrs["source"] == "a model"
    assert "standard_name" not in attrs and attrs["lower_threshold"] == "10"


def test_without_a_unit_asked_the_thresholds_are_in_the_data_s_unit():
    x, n, tx, tn = arrays()
    days = sx.degree_days(x, n, 283.15, 303.15)
    assert days.dd.attrs["units"] == "K d"
    assert (bits(days.dd.values) == bits(sinedd.degree_days(tx, tn, 283.15, 303.15).dd)).all()


def test_units_that_cannot_be_used_are_refused():
    x, n, _, _ = arrays(units_min="m s-1")
    with pytest.raises(ValueError, match="unknown unit 'm s-1' of tmin"):
        sx.degree_days(x, n, 10, 30, unit="C")
    x, n, tx, tn = arrays(units_max="K", units_min="degC")
    tn = (tn - np.float32(273.15)).astype(np.float32)
    n = n.copy(data=tn)
    with pytest.raises(ValueError, match="different units"):
        sx.season_degree_days(x, n, 10, 30)
    with pytest.raises(ValueError, match="unknown unit 'Q'"):
        sx.degree_days(x, n, 10, 30, unit="Q")
    # Each in its own unit, both wanted in Fahrenheit: each converted by the rule.
    dd = sx.season_degree_days(x, n, 50, 86, unit="F").values
    expected = sinedd.season_degree_days(tx, tn, 50, 86, tmax_unit="K", tmin_unit="C", unit="F")
    assert np.isfinite(dd).mean() > 0.95
    assert (bits(dd) == bits(expected)).all()
