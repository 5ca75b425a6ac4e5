"""Maps of season totals and target dates, as PNG files (matplotlib, without a display)."""

import numpy as np


def _pyplot():
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    return plt


def _axes_of(array):
    """The horizontal coordinates to draw a 2-D array over: its last two dimensions' own
    coordinates, or their indices."""
    y_dim, x_dim = array.dims[-2], array.dims[-1]
    x = array[x_dim].values if x_dim in array.coords else np.arange(array.shape[-1])
    y = array[y_dim].values if y_dim in array.coords else np.arange(array.shape[-2])
    return x_dim, x, y_dim, y


def _label(array, dim):
    if dim in array.coords:
        attrs = array[dim].attrs
        name = attrs.get("long_name") or attrs.get("standard_name") or dim
        units = attrs.get("units")
        return "%s (%s)" % (name, units) if units else str(name)
    return dim


def _drawn(plt, array, values, title, colour_bar, path, ticks=None, tick_labels=None):
    figure, axes = plt.subplots(figsize=(8, 6), dpi=100)
    x_dim, x, y_dim, y = _axes_of(array)
    masked = np.ma.masked_invalid(values)
    # viridis: perceptually uniform and readable with the common colour-vision deficiencies.
    colours = plt.get_cmap("viridis").copy()
    colours.set_bad("#d9d9d9")
    mesh = axes.pcolormesh(x, y, masked, cmap=colours, shading="nearest")
    bar = figure.colorbar(mesh, ax=axes)
    bar.set_label(colour_bar)
    if ticks is not None:
        bar.set_ticks(ticks)
        bar.set_ticklabels(tick_labels)
    axes.set_xlabel(_label(array, x_dim))
    axes.set_ylabel(_label(array, y_dim))
    axes.set_title(title, fontsize=10)
    figure.tight_layout()
    figure.savefig(path, format="png", metadata={"Software": None})
    plt.close(figure)


def total_map(array, title, unit_text, path):
    """The season's total per cell; cells without any day of data in grey."""
    plt = _pyplot()
    _drawn(plt, array, np.asarray(array.values, dtype=np.float64), title,
           "degree-days (%s); grey: no day with data" % unit_text if unit_text else "degree-days; grey: no day with data",
           path)


def date_map(array, title, path):
    """The date a target is reached per cell, the colour bar labelled with dates; cells where it
    is never reached in grey."""
    plt = _pyplot()
    values = np.asarray(array.values).astype("datetime64[D]")
    numbers = np.where(np.isnat(values), np.nan, values.astype(np.int64).astype(np.float64))
    ticks = tick_labels = None
    finite = numbers[np.isfinite(numbers)]
    if finite.size:
        low, high = float(finite.min()), float(finite.max())
        count = 6 if high > low else 1
        ticks = np.unique(np.round(np.linspace(low, high, count)))
        tick_labels = [str(np.datetime64(int(t), "D")) for t in ticks]
    _drawn(plt, array, numbers, title, "date reached; grey: not reached", path, ticks, tick_labels)
