// Many days of the single sine at once, for the loops over arrays: the singles of tryDegreeDays,
// bit for bit, four or sixteen days at once where the processor has AVX2 or AVX-512.
#pragma once

#include <cstddef>

#include "degreedays/single_sine.hpp"

namespace sinedd::grid {

// Days [0, count): ok[i] true and out[i] the day's values, or ok[i] false where the arithmetic
// refuses the day (out[i] then unset). Safe from several threads at once; never throws. In the
// widest vectors this processor has.
void singleSineDays(std::size_t count, const float* Tx, const float* Tn, const float* lower, const float* upper,
                    DegreeDayResult* out, bool* ok) noexcept;

// The same, a day at a time through fastDegreeDays, whatever the processor.
void singleSineDaysOneByOne(std::size_t count, const float* Tx, const float* Tn, const float* lower,
                            const float* upper, DegreeDayResult* out, bool* ok) noexcept;

// The days `lanes` at once (1, 4 or 16), or none where this processor has not the vectors.
using SingleSineDays = void (*)(std::size_t, const float*, const float*, const float*, const float*,
                                DegreeDayResult*, bool*) noexcept;
SingleSineDays singleSineDaysOfLanes(std::size_t lanes) noexcept;

// How many days singleSineDays takes to a vector here.
std::size_t singleSineLanes() noexcept;

}  // namespace sinedd::grid
