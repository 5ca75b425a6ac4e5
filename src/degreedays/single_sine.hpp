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

// One threshold against the day's wave, as the single sine's threshold steps see it: the area
// above it (R, stored) and, where the wave crosses it (Tn < T < Tx), the angle at which it does
// (Y, stored), for the kernels of other methods that share the single sine's angle and stores.
// Where the threshold lies within rounding distance of Tn or Tx, so that X is stored as -1 or 1
// or beyond, the area is the steps' own, with the arc tangent's angle, but the angle given is
// the edge's, -Pi/2 or Pi/2, where the wave only meets the threshold. Elsewhere the angle is not
// computed. TAVG and Range are the day's stored values.
struct WaveAtThreshold {
    float area = 0.0f;
    float angle = 0.0f;
};
template <class Real>
WaveAtThreshold waveAtThreshold(float T, float Tx, float Tn, float TAVG, float Range);
// Its area alone.
template <class Real>
float areaAboveThreshold(float T, float Tx, float Tn, float TAVG, float Range);
// The fraction of the day that the wave spends above the threshold, stored: 0 where the whole
// wave lies on or below it, 1 where it lies on or above it, else (Pi/2 - angle) / Pi with the
// angle waveAtThreshold gives.
template <class Real>
float fractionAbove(float T, float Tx, float Tn, float angle);

// The elementary functions, correct to extended precision.
// Arc tangent: for |x| >= 1, pi/2 - atan(1/|x|) with pi/2 rounded to 64 bits. Raises 5 for an
// argument that is not finite.
template <class Real>
Real arcTangent(Real x);
// Raises 5 for an argument that is not finite or of magnitude 2^31 or more.
template <class Real>
Real cosine(Real x);

}  // namespace sinedd
