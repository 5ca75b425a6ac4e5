// Degree-days by the single-sine method against a lower and an upper threshold.
#pragma once

#include "core/extended.hpp"

namespace sinedd {

struct DegreeDayResult {
    float DDL;   // above the lower threshold
    float DDU;   // above the upper threshold
    float DD;    // between the two: DDL - DDU
};

// Pi by its rule: the arc tangent of 1 times 4, stored as single. The calculation holds the
// value it computed this way when the program started; nothing has to call this first.
float initPi();

// One day's degree-days. A day with Tx = Tn lies wholly on one side of each threshold and
// takes the bounds' value (the mean's distance above it, or 0). Raises 6 for any store beyond
// the single range.
DegreeDayResult computeDegreeDays(float Tx, float Tn, float LowerThreshold, float UpperThreshold);

// The same day on either implementation of the arithmetic between stores (core/extended):
// computeDegreeDays is this on `Extended`. Instantiated for SoftExtended, and for
// NativeExtended where the processor has it, so that the two can be held to each other.
template <class Real>
DegreeDayResult computeDegreeDaysIn(float Tx, float Tn, float LowerThreshold, float UpperThreshold);

// One threshold's area above the day's wave (R of the threshold steps, stored), for kernels
// that share the single sine's angle and stores; TAVG and Range are the day's stored values.
template <class Real>
float areaAboveThreshold(float T, float Tx, float Tn, float TAVG, float Range);

// The elementary functions, correct to extended precision.
// Arc tangent: for |x| >= 1, pi/2 - atan(1/|x|) with pi/2 rounded to 64 bits. Raises 5 for an
// argument that is not finite.
template <class Real>
Real arcTangent(Real x);
// Raises 5 for an argument that is not finite or of magnitude 2^31 or more.
template <class Real>
Real cosine(Real x);

}  // namespace sinedd
