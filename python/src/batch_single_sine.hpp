// Many days of the single sine at once, for the loops over arrays: the singles of tryDegreeDays,
// bit for bit, four days to a vector where the processor has AVX2.
#pragma once

#include <cstddef>

#include "degreedays/single_sine.hpp"

namespace sinedd::grid {

// Days [0, count): ok[i] true and out[i] the day's values, or ok[i] false where the arithmetic
// refuses the day (out[i] then unset). Safe from several threads at once; never throws.
void singleSineDays(std::size_t count, const float* Tx, const float* Tn, const float* lower, const float* upper,
                    DegreeDayResult* out, bool* ok) noexcept;

// The same, a day at a time through fastDegreeDays, whatever the processor: the vectors' twin.
void singleSineDaysOneByOne(std::size_t count, const float* Tx, const float* Tn, const float* lower,
                            const float* upper, DegreeDayResult* out, bool* ok) noexcept;

// Whether singleSineDays takes the vectors on this processor.
bool singleSineDaysInVectors() noexcept;

}  // namespace sinedd::grid
