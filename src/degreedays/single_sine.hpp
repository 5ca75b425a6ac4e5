// Degree-days by the single-sine method against a lower and an upper threshold.
#pragma once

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

// The elementary functions, correct to extended precision; exposed for tests.
// Arc tangent: for |x| >= 1, pi/2 - atan(1/|x|) with pi/2 rounded to 64 bits.
long double arcTangent(long double x);
long double cosine(long double x);

}  // namespace sinedd
