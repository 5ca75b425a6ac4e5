// The loops of the Python module over many cells and days, apart from Python: arrays are plain
// pointers with byte strides, and each loop splits its elements among threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "degreedays/single_sine.hpp"
#include "degreedays/units.hpp"

namespace sinedd::grid {

// A method of calculation: the degree-days of `count` days, ok[i] false where the arithmetic
// refuses day i. The loops hand it the days they need, a block at a time, so another method is
// another function of this type.
using DaysFunction = void (*)(std::size_t count, const float* Tx, const float* Tn, const float* lower,
                              const float* upper, DegreeDayResult* out, bool* ok) noexcept;
// The single sine of sinedd: tryDegreeDays, four days to a vector where the processor can
// (singleSineDays).
DaysFunction singleSine();

// An array of `Element` seen through byte strides, all views of one shape.
struct StridedArray {
    const char* data;
    std::vector<std::ptrdiff_t> strides;   // bytes, one per dimension
};

struct Shape {
    std::vector<std::ptrdiff_t> sizes;
    std::size_t count() const;
};

// degree_days: every element of four float32 views of one shape (broadcast ones have zero
// strides) into three contiguous float32 outputs. NaN in any input gives NaN in the three
// outputs; a refused day too, and it is counted in the return value.
std::size_t degreeDays(const Shape& shape, const StridedArray& Tx, const StridedArray& Tn, const StridedArray& lower,
                       const StridedArray& upper, float* DDL, float* DDU, float* DD, DaysFunction days, int threads);

// A day as the season view counts it: each reading (float32 or double, as read) is missing when
// it is NaN or outside the plausible range of its unit, else becomes its stored single in the
// wanted unit (convertTemperature); a maximum below its minimum and a day the arithmetic refuses
// are missing too. The day's DD, NaN when missing, into a contiguous float32 output.
struct Readings {
    StridedArray values;
    bool isDouble;                        // else float32
    std::optional<TemperatureUnit> unit;  // none: unknown, taken as it is
};
struct SeasonDayCounts {
    std::size_t missingReadings = 0;   // NaN in
    std::size_t implausible = 0;
    std::size_t maximumBelowMinimum = 0;
    std::size_t refused = 0;
};
SeasonDayCounts seasonDegreeDays(const Shape& shape, const Readings& Tx, const Readings& Tn, float lower, float upper,
                                 std::optional<TemperatureUnit> wanted, float* DD, DaysFunction days, int threads);

// convertTemperature over an array of doubles or float32s, into contiguous float32; NaN stays.
void convertTemperatures(const Shape& shape, const StridedArray& values, bool isDouble, TemperatureUnit from,
                         TemperatureUnit to, float* out, int threads);

// Seasons of the cells' days: DD of `cells` x `days` (NaN: missing), each day's season (-1: in
// none) in order, so that a season's days follow one another. Per cell and season: the running
// total in double precision after the season's last day, its missing days, and for each target
// the index of the first day the running total reaches it (-1: never).
struct SeasonOutputs {
    double* total;          // cells x seasons
    std::int64_t* missing;  // cells x seasons
    std::int64_t* reached;  // cells x seasons x targets
};
void seasonTotals(std::ptrdiff_t cells, std::ptrdiff_t days, const char* DD, std::ptrdiff_t cellStride,
                  std::ptrdiff_t dayStride, const std::int32_t* seasonOfDay, std::ptrdiff_t seasons,
                  const std::vector<double>& targets, SeasonOutputs out, int threads);

}  // namespace sinedd::grid
