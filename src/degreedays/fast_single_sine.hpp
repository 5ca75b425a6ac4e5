// A fast path of tryDegreeDays for the many days of arrays: the same singles, bit for bit.
#pragma once

#include "degreedays/single_sine.hpp"

namespace sinedd {

// tryDegreeDays, bit for bit, but most days computed in double precision: each stored value is
// taken from the double result only where every value within the result's error bound rounds
// to the same single, which the extended steps' value does too; any other day, and every day
// outside the moderate operands of cannotFail, is computed by tryDegreeDays itself. Safe from
// several threads at once; never throws.
bool fastDegreeDays(float Tx, float Tn, float LowerThreshold, float UpperThreshold, DegreeDayResult& result) noexcept;

}  // namespace sinedd
