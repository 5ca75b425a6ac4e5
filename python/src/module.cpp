// sinedd._core: the compiled part of the Python module. Checks and converts the arrays that
// Python hands over, lets go of the interpreter for the loops (grid_kernels) and gives their
// results back as numpy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/errors.hpp"
#include "degreedays/single_sine.hpp"
#include "degreedays/try_degree_days.hpp"
#include "degreedays/units.hpp"
#include "files/text_to_number.hpp"
#include "grid_kernels.hpp"

namespace py = pybind11;

namespace sinedd::grid {
namespace {

// One size per dimension. An array of no dimensions gives an empty list, and a dimension of length
// zero is kept as 0.
Shape shapeOf(const py::array& array) {
    Shape shape;
    for (py::ssize_t d = 0; d < array.ndim(); ++d) shape.sizes.push_back(array.shape(d));
    return shape;
}

// The view borrows the array's memory and owns only its strides, so the array has to outlive it;
// here the arrays are arguments of the calling function. Strides are copied as numpy gives them,
// in bytes: zero along a broadcast dimension, negative in a reversed slice.
StridedArray viewOf(const py::array& array) {
    StridedArray view{static_cast<const char*>(array.data()), {}};
    for (py::ssize_t d = 0; d < array.ndim(); ++d) view.strides.push_back(array.strides(d));
    return view;
}

// Compares the identity of numpy's type descriptor, not just kind and size, so an array in the
// other byte order does not pass as float32. The loops can therefore read the elements as native
// floats.
bool isFloat32(const py::array& array) { return array.dtype().is(py::dtype::of<float>()); }
bool isFloat64(const py::array& array) { return array.dtype().is(py::dtype::of<double>()); }

void requireSameShape(const py::array& first, const py::array& other, const char* what) {
    bool same = first.ndim() == other.ndim();
    // `same` is tested before each step, so the dimensions of `other` are read only when both
    // arrays have equally many. Nothing is broadcast here: shapes (3, 4) and (3, 1) are refused,
    // and a caller broadcasts beforehand.
    for (py::ssize_t d = 0; same && d < first.ndim(); ++d) same = first.shape(d) == other.shape(d);
    if (!same) throw py::value_error(std::string(what) + " is not of the shape of the first array");
}

void requireFloat32(const py::array& array, const char* what) {
    if (!isFloat32(array)) throw py::type_error(std::string(what) + " must be float32");
}

// Keeps two cases apart: None means an unknown unit and comes back empty, while a name that does
// not parse raises ValueError. A given name therefore never returns empty, which convertArray
// relies on.
std::optional<TemperatureUnit> unitOf(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const auto unit = parseTemperatureUnit(*name);
    if (!unit) throw py::value_error("unknown unit '" + *name + "'");
    return unit;
}

// Zero, the default in the bindings, and negative counts ask for the hardware's number of threads.
// hardware_concurrency may return 0 when it cannot tell, hence the floor of 1.
int usableThreads(int threads) {
    if (threads > 0) return threads;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The memory is contiguous but not initialised, so the loop that receives it has to write every
// element.
py::array_t<float> emptyLike(const Shape& shape) {
    return py::array_t<float>(std::vector<py::ssize_t>(shape.sizes.begin(), shape.sizes.end()));
}

py::tuple degreeDaysOfArrays(const py::array& Tx, const py::array& Tn, const py::array& lower,
                             const py::array& upper, int threads) {
    requireFloat32(Tx, "tmax");
    requireFloat32(Tn, "tmin");
    requireFloat32(lower, "lower");
    requireFloat32(upper, "upper");
    requireSameShape(Tx, Tn, "tmin");
    requireSameShape(Tx, lower, "lower");
    requireSameShape(Tx, upper, "upper");
    const Shape shape = shapeOf(Tx);
    py::array_t<float> DDL = emptyLike(shape), DDU = emptyLike(shape), DD = emptyLike(shape);
    // The output pointers and input views are taken while the interpreter is still held, because
    // the loop below may touch only plain memory and no Python objects.
    float* l = DDL.mutable_data();
    float* u = DDU.mutable_data();
    float* d = DD.mutable_data();
    const StridedArray x = viewOf(Tx), n = viewOf(Tn), lo = viewOf(lower), up = viewOf(upper);
    // Declared outside the block so that the count outlives it: the block's end takes the
    // interpreter back, which building the tuple needs.
    std::size_t refused;
    {
        const py::gil_scoped_release free;
        refused = degreeDays(shape, x, n, lo, up, l, u, d, singleSine(), usableThreads(threads));
    }
    return py::make_tuple(DDL, DDU, DD, refused);
}

// Each array carries its own element type and unit, so float64 maxima in one unit can go with
// float32 minima in another. The result holds a view of `values`, not a copy.
Readings readingsOf(const py::array& values, const std::optional<std::string>& unit, const char* what) {
    if (!isFloat32(values) && !isFloat64(values)) throw py::type_error(std::string(what) + " must be float32 or float64");
    return Readings{viewOf(values), isFloat64(values), unitOf(unit)};
}

py::tuple seasonDegreeDaysOfArrays(const py::array& Tx, const py::array& Tn, float lower, float upper,
                                   const std::optional<std::string>& unitOfTx,
                                   const std::optional<std::string>& unitOfTn,
                                   const std::optional<std::string>& wanted, int threads) {
    requireSameShape(Tx, Tn, "tmin");
    const Readings x = readingsOf(Tx, unitOfTx, "tmax");
    const Readings n = readingsOf(Tn, unitOfTn, "tmin");
    const std::optional<TemperatureUnit> to = unitOf(wanted);
    const Shape shape = shapeOf(Tx);
    py::array_t<float> DD = emptyLike(shape);
    float* d = DD.mutable_data();
    SeasonDayCounts counts;
    {
        const py::gil_scoped_release free;
        counts = seasonDegreeDays(shape, x, n, lower, upper, to, d, singleSine(), usableThreads(threads));
    }
    // Built only after the interpreter is held again. The keys are what Python callers look up, so
    // renaming one changes the module's interface.
    py::dict tally;
    tally["missing"] = counts.missingReadings;
    tally["implausible"] = counts.implausible;
    tally["maximum_below_minimum"] = counts.maximumBelowMinimum;
    tally["refused"] = counts.refused;
    return py::make_tuple(DD, tally);
}

py::array_t<float> convertArray(const py::array& values, const std::string& from, const std::string& to, int threads) {
    if (!isFloat32(values) && !isFloat64(values)) throw py::type_error("values must be float32 or float64");
    // Dereferencing is valid because unitOf raises for a name it does not know, and a plain string
    // cannot be None. Unlike the season view, a conversion needs both units.
    const TemperatureUnit source = *unitOf(from);
    const TemperatureUnit target = *unitOf(to);
    const Shape shape = shapeOf(values);
    py::array_t<float> out = emptyLike(shape);
    float* o = out.mutable_data();
    const StridedArray view = viewOf(values);
    const bool isDouble = isFloat64(values);
    {
        const py::gil_scoped_release free;
        convertTemperatures(shape, view, isDouble, source, target, o, usableThreads(threads));
    }
    return out;
}

// `c_style` without `forcecast` makes pybind11 hand over contiguous int32 values, converting only
// where numpy calls the cast safe: int16 is accepted, an int64 array is refused with a TypeError.
py::tuple seasonTotalsOfArray(const py::array& DD, const py::array_t<std::int32_t, py::array::c_style>& seasonOfDay,
                              std::ptrdiff_t seasons, const std::vector<double>& targets, int threads) {
    requireFloat32(DD, "dd");
    // Has to come before the sizes and strides of dimensions 0 and 1 are read.
    if (DD.ndim() != 2) throw py::value_error("dd must be of two dimensions: cells and days");
    const std::ptrdiff_t cells = DD.shape(0), days = DD.shape(1);
    if (seasonOfDay.ndim() != 1 || seasonOfDay.shape(0) != days) {
        throw py::value_error("one season a day is needed");
    }
    const std::int32_t* season = seasonOfDay.data();
    // Checked before the loop runs, since a season selects a place in the outputs. With `seasons`
    // = 3 the values -1, 0, 1 and 2 pass; 3 and -2 raise.
    for (std::ptrdiff_t d = 0; d < days; ++d) {
        if (season[d] >= seasons || season[d] < -1) throw py::value_error("a day's season is out of range");
    }
    const auto targetCount = static_cast<py::ssize_t>(targets.size());
    // Row-major arrays, matching the layout in SeasonOutputs. With 2 seasons and 3 targets, cell
    // 1, season 0, target 2 of `reached` is element (1 * 2 + 0) * 3 + 2 = 8. With no targets its
    // last dimension is 0.
    py::array_t<double> total({cells, seasons});
    py::array_t<std::int64_t> missing({cells, seasons});
    py::array_t<std::int64_t> reached({cells, seasons, targetCount});
    SeasonOutputs out{total.mutable_data(), missing.mutable_data(), reached.mutable_data()};
    const char* data = static_cast<const char*>(DD.data());
    // Passing both strides lets a transposed view work without a copy. For contiguous float32 data
    // of 365 days the day stride is 4 bytes and the cell stride 1460; transposing a days-by-cells
    // array just gives other strides.
    const std::ptrdiff_t cellStride = DD.strides(0), dayStride = DD.strides(1);
    {
        const py::gil_scoped_release free;
        seasonTotals(cells, days, data, cellStride, dayStride, season, seasons, targets, out, usableThreads(threads));
    }
    return py::make_tuple(total, missing, reached);
}

// The number rule of the calculator: what a threshold or a target typed as text is worth.
// Another thread may be raising from the arithmetic meanwhile: the rule raises under its lock.
double numberOfText(const std::string& text) {
    // Held to the end of the function, so the handler also clears the error number and builds its
    // message before another thread can take the lock.
    const std::lock_guard<std::mutex> hold(raisingLock());
    try {
        return textToNumber(text);
    } catch (const RunError& error) {
        clearErrorNumber();
        throw py::value_error("'" + text + "' is beyond the number rule (error " + std::to_string(error.number) +
                              ", " + std::string(messageFor(error.number)) + ")");
    }
}

// An unknown name gives None instead of raising as unitOf does, so Python can use this to test
// whether a name is a unit.
py::object unitName(const std::string& name) {
    const auto unit = parseTemperatureUnit(name);
    if (!unit) return py::none();
    return py::str(std::string(unitSymbol(*unit)));
}

// None is passed on as an unknown unit and still yields a range; an unknown name raises
// ValueError.
py::tuple rangeOfUnit(const std::optional<std::string>& name) {
    const PlausibleRange range = plausibleRange(unitOf(name));
    return py::make_tuple(range.lowest, range.highest);
}

}  // namespace
}  // namespace sinedd::grid

// The name `_core` has to match the built extension's file name, or Python's import does not find
// its init function.
PYBIND11_MODULE(_core, m) {
    using namespace sinedd::grid;
    m.doc() = "The compiled part of sinedd: the calculator's own arithmetic over arrays.";
    m.def("degree_days", &degreeDaysOfArrays, py::arg("tmax"), py::arg("tmin"), py::arg("lower"), py::arg("upper"),
          py::arg("threads") = 0,
          "DDL, DDU, DD (float32, of the inputs' shape) and the number of refused days, from four float32 "
          "arrays of one shape, any strides.");
    // The three units have no default, so a caller has to state them, if only as None.
    m.def("season_degree_days", &seasonDegreeDaysOfArrays, py::arg("tmax"), py::arg("tmin"), py::arg("lower"),
          py::arg("upper"), py::arg("tmax_unit"), py::arg("tmin_unit"), py::arg("unit"), py::arg("threads") = 0,
          "DD of each day as the season view counts it (NaN: missing) and the counts of the reasons.");
    m.def("convert", &convertArray, py::arg("values"), py::arg("from_unit"), py::arg("to_unit"),
          py::arg("threads") = 0, "Temperatures converted by the one rule, as float32.");
    m.def("season_totals", &seasonTotalsOfArray, py::arg("dd"), py::arg("season_of_day"), py::arg("seasons"),
          py::arg("targets"), py::arg("threads") = 0,
          "Per cell and season: total, missing days, and per target the index of the day it is reached.");
    m.def("number_of_text", &sinedd::grid::numberOfText, py::arg("text"), "The calculator's number rule, as a double.");
    m.def("unit_symbol", &unitName, py::arg("name"), "'C', 'F' or 'K' for a unit's name, None for another name.");
    m.def("plausible_range", &rangeOfUnit, py::arg("unit"), "The plausible readings in a unit (None: unknown).");
}
