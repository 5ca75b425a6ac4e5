// One day's degree-days for callers that compute many days at once, from several threads, and
// must go on past a day the arithmetic refuses.
#pragma once

#include <mutex>

#include "degreedays/single_sine.hpp"

namespace sinedd {

// computeDegreeDays, bit for bit, where it succeeds: true and the day's values. Where it would
// raise (a store beyond the single range, an infinite or not-a-number operand), false, and
// `result` is left as it was. Safe to call from several threads at once; never throws.
bool tryDegreeDays(float Tx, float Tn, float LowerThreshold, float UpperThreshold, DegreeDayResult& result) noexcept;

// Whether computeDegreeDays can fail on these operands at all. When false is given for none of
// them, no step can reach beyond the single range: every operand and the range are moderate.
bool cannotFail(float Tx, float Tn, float LowerThreshold, float UpperThreshold) noexcept;

// The lock held by every step that may raise while other threads compute days: a raised error
// sets the process-wide error number on its way out, which only one thread at a time may do.
// A caller that converts a text by the number rule in such a process takes it too.
std::mutex& raisingLock() noexcept;

}  // namespace sinedd
