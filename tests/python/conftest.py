"""What the tests of the module share: the build tree's programs and small generated grids."""

import os
import pathlib
import subprocess

import numpy as np
import pytest

BUILD = pathlib.Path(os.environ.get("SINEDD_BUILD", "build-test")).resolve()
SOURCE = pathlib.Path(os.environ.get("SINEDD_SOURCE", pathlib.Path(__file__).resolve().parents[2]))
SINEDD = BUILD / "sinedd"
SEASON = BUILD / "sinedd-season"
GRID = BUILD / "sinedd-grid"
DAYS = pathlib.Path(os.environ.get("SINEDD_DAYS", BUILD / "tests" / "python" / "python_sinedd_days"))
GEN_WEATHER = pathlib.Path(os.environ.get("SINEDD_GEN_WEATHER", BUILD / "tests" / "season_gen_weather"))
PYTHON = "/usr/bin/python3"


def run_grid(*args, cwd=None, timeout=600, env=None):
    """sinedd-grid with these arguments: (exit status, standard output, standard error)."""
    done = subprocess.run([PYTHON, str(GRID), *map(str, args)], cwd=cwd, capture_output=True, text=True,
                          timeout=timeout, env=env)
    return done.returncode, done.stdout, done.stderr


def write_grid(path, tmax, tmin, times, *, lat=None, lon=None, units="K", names=("tmax", "tmin"),
               standard=True, fill=None, dtype=np.float32, encoding=None):
    """A NetCDF file of daily maximum and minimum temperatures on a (time, lat, lon) grid."""
    import xarray as xr

    ny, nx = tmax.shape[1:]
    lat = np.linspace(40.0, 45.0, ny) if lat is None else lat
    lon = np.linspace(-100.0, -95.0, nx) if lon is None else lon
    variables = {}
    for name, values, extreme in ((names[0], tmax, "maximum"), (names[1], tmin, "minimum")):
        if name is None:
            continue
        attrs = {}
        if units is not None:
            attrs["units"] = units
        if standard:
            attrs.update(standard_name="air_temperature", cell_methods="time: %s" % extreme)
        variables[name] = (("time", "lat", "lon"), values.astype(dtype), attrs)
    ds = xr.Dataset(variables, coords={
        "time": times,
        "lat": ("lat", lat, {"units": "degrees_north", "standard_name": "latitude"}),
        "lon": ("lon", lon, {"units": "degrees_east", "standard_name": "longitude"}),
    })
    enc = {name: ({"_FillValue": dtype(fill)} if fill is not None else {}) for name in variables}
    for name, more in (encoding or {}).items():
        enc.setdefault(name, {}).update(more)
    ds.to_netcdf(path, encoding=enc)
    return path


def seasonal_temperatures(days, ny, nx, seed=0, mean=285.0):
    """Plausible daily maxima and minima in kelvin: a yearly wave, noise, a daily range of 4 to
    16 degrees."""
    rng = np.random.default_rng(seed)
    doy = (np.arange(days) % 365)[:, None, None]
    base = mean + 12 * np.sin(2 * np.pi * (doy - 100) / 365) + rng.normal(0, 3, (days, ny, nx))
    spread = rng.uniform(2, 8, (days, ny, nx))
    return (base + spread).astype(np.float32), (base - spread).astype(np.float32)


@pytest.fixture
def scratch(tmp_path):
    return tmp_path
