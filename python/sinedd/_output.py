"""The NetCDF file of sinedd-grid, written band by band of the grid as the regions' results come.

The per-cell variables are stored in chunks of one season and a band of the grid's first
dimension (all of the others), their size set by the grid, the seasons and the targets alone.
Each band is written once, whole, in the order of the bands, and the variables of a band in
their order: the same calls whatever the regions were and whichever worker made them, so the
same bytes for any number of workers and any cluster. Only the bands not yet whole are held.
"""

import numpy as np

# A band's results, all seasons and variables: about this many bytes, and at least
# MIN_BAND_CELLS cells (or one row, where a row is more).
BAND_BYTES = 4 * 2 ** 20
MIN_BAND_CELLS = 16384


class WriteError(Exception):
    """The file refused a write (a full disk, a lost file system), in the library's words."""


class Variable:
    """A per-cell variable: its name, type, fill value (None: the library's default) and
    attributes, in order."""

    def __init__(self, name, dtype, fill, attrs):
        self.name = name
        self.dtype = np.dtype(dtype)
        self.fill = fill
        self.attrs = attrs


def band_rows(sizes, seasons, bytes_of_a_cell_season):
    """Rows of the first dimension in a band."""
    if not sizes:
        return 0
    rest = int(np.prod(sizes[1:], dtype=np.int64))
    cells = max(MIN_BAND_CELLS, BAND_BYTES // max(seasons * bytes_of_a_cell_season, 1))
    return int(min(sizes[0], max(1, cells // max(rest, 1))))


class BandWriter:
    """Opens the file written as far as its skeleton (every variable but the per-cell ones),
    adds the per-cell variables over (season, *dims), and writes them as `put` completes each
    band."""

    def __init__(self, path, dims, sizes, seasons, variables, coordinates=None):
        import netCDF4

        self.file = None
        self.dims = tuple(dims)
        self.sizes = tuple(int(s) for s in sizes)
        self.seasons = seasons
        self.variables = variables
        per_cell_season = sum(v.dtype.itemsize for v in variables)
        self.rows = band_rows(self.sizes, seasons, per_cell_season)
        self.rest = tuple(self.sizes[1:])
        self.cells_of_a_row = int(np.prod(self.rest, dtype=np.int64)) if self.sizes else 1
        try:
            self.file = netCDF4.Dataset(path, "a")
            self._define(variables, coordinates)
        except (OSError, RuntimeError) as error:
            self.abandon()
            raise WriteError(str(error)) from None
        self._bands = {}
        self._filled = {}
        self._next = 0
        self._count = (self.sizes[0] + self.rows - 1) // self.rows if self.sizes else 1

    def _define(self, variables, coordinates):
        self.written = []
        # Written as they are: the fill values are in the arrays already.
        self.file.set_auto_maskandscale(False)
        if coordinates and "coordinates" in self.file.ncattrs():
            # xarray names auxiliary coordinates that no variable of its own uses in the file's
            # attributes; the per-cell variables name them themselves.
            self.file.delncattr("coordinates")
        for variable in variables:
            options = {}
            if self.sizes:
                options = {"zlib": True, "complevel": 4, "shuffle": True,
                           "chunksizes": (1, self.rows) + self.rest}
            made = self.file.createVariable(variable.name, variable.dtype, ("season",) + self.dims,
                                            fill_value=variable.fill, **options)
            attrs = dict(variable.attrs)
            if coordinates:
                attrs["coordinates"] = coordinates
            made.setncatts(attrs)
            made.set_auto_maskandscale(False)
            # Each chunk is written once, whole: a cache would only hold it (16 MiB a variable
            # by default, which many targets make many). A size of 0 would mean the default; one
            # byte holds no chunk, and each is written through.
            made.set_var_chunk_cache(size=1, nelems=1, preemption=1.0)
            self.written.append(made)

    def _band_size(self, band):
        return min(self.rows, self.sizes[0] - band * self.rows)

    def put(self, region, results):
        """A region's results (one array of (seasons, *region) per variable, in order)."""
        if not self.sizes:
            self._bands[0] = results
            self._filled[0] = 1
            self._write_whole_bands()
            return
        (start, stop), rest = region[0], region[1:]
        across = tuple(slice(lo, hi) for lo, hi in rest)
        cells = int(np.prod([hi - lo for lo, hi in rest], dtype=np.int64)) if rest else 1
        for band in range(start // self.rows, (stop - 1) // self.rows + 1):
            first = band * self.rows
            lo, hi = max(start, first), min(stop, first + self._band_size(band))
            if band not in self._bands:
                self._bands[band] = [np.empty((self.seasons, self._band_size(band)) + self.rest, dtype=v.dtype)
                                     for v in self.variables]
                self._filled[band] = 0
            into = (slice(None), slice(lo - first, hi - first)) + across
            taken = (slice(None), slice(lo - start, hi - start))
            for buffer, values in zip(self._bands[band], results):
                buffer[into] = values[taken]
            self._filled[band] += (hi - lo) * cells
        self._write_whole_bands()

    def _write_whole_bands(self):
        while self._next in self._bands:
            band = self._next
            whole = 1 if not self.sizes else self._band_size(band) * self.cells_of_a_row
            if self._filled[band] < whole:
                return
            buffers = self._bands.pop(band)
            del self._filled[band]
            if self.sizes:
                first = band * self.rows
                where = (slice(None), slice(first, first + self._band_size(band)))
            else:
                where = (slice(None),)
            try:
                for variable, values in zip(self.written, buffers):
                    variable[where] = values
            except (OSError, RuntimeError) as error:
                raise WriteError(str(error)) from None
            self._next += 1

    def close(self):
        """Closes the file, which must be whole by now."""
        if self._next != self._count:
            self.abandon()
            raise RuntimeError("the output was closed with %d of %d bands written" % (self._next, self._count))
        try:
            self.file.close()
        except (OSError, RuntimeError) as error:
            raise WriteError(str(error)) from None
        finally:
            self.file = None

    def abandon(self):
        """Closes the file on the way out of a failed run, whatever it holds."""
        if self.file is not None:
            try:
                self.file.close()
            except Exception:   # the file is removed anyway
                pass
            self.file = None
