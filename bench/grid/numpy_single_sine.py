"""The single sine with a horizontal cutoff written the plain way in float64 numpy: the peer the
exact kernel is measured against. Its values are near sinedd's, not equal to them."""

import numpy as np


def numpy_single_sine(tmax, tmin, lower, upper):
    tx = np.asarray(tmax, dtype=np.float64)
    tn = np.asarray(tmin, dtype=np.float64)
    mean = (tx + tn) / 2
    half_range = (tx - tn) / 2

    def above(threshold):
        with np.errstate(divide="ignore", invalid="ignore"):
            theta = np.arcsin(np.clip((threshold - mean) / half_range, -1.0, 1.0))
            area = ((mean - threshold) * (np.pi / 2 - theta) + half_range * np.cos(theta)) / np.pi
        area = np.where(tn >= threshold, mean - threshold, area)
        return np.where(tx <= threshold, 0.0, area)

    ddl = above(lower)
    ddu = above(upper)
    return ddl, ddu, ddl - ddu
