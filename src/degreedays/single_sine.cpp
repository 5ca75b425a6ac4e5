#include "degreedays/single_sine.hpp"

#include <cmath>
#include <limits>

#include "errors/errors.hpp"

namespace sinedd {

// Every result depends on arithmetic between stores being carried with a 64-bit significand.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended format (64-bit significand)");

namespace {

// pi/2 correctly rounded to the 64-bit significand.
constexpr long double kHalfPiExtended = 1.570796326794896619231321691639751442L;

float g_pi = 0.0f;

// One threshold's area above the wave, steps a to f.
float areaAbove(float T, float Tx, float Tn, float TAVG, float Range) {
    // a. The threshold's position in half-ranges from the mean.
    const long double fromMean = static_cast<long double>(T) - TAVG;
    if (Range == 0.0f) {
        raiseFault(fromMean != 0.0L ? ArithmeticFault::DivisionByZero : ArithmeticFault::InvalidOperation);
    }
    const float X = storeSingle(fromMean / Range * 2.0L);

    // b, c. The crossing angle. The square of a single is exact in extended precision, so
    // exactly one branch holds; in c, 1 - X*X is exact and positive.
    const long double squared = static_cast<long double>(X) * X;
    float Y;
    if (squared >= 1.0L) {
        Y = storeSingle(arcTangent(X));
    } else {
        Y = storeSingle(arcTangent(X / std::sqrt(1.0L - squared)));
    }

    // d. The area, in this order of operations, all in extended precision.
    const long double aboveMean = static_cast<long double>(TAVG) - T;
    const long double angleLeft = static_cast<long double>(g_pi) / 2.0L - Y;
    const long double first = aboveMean * angleLeft;
    long double second = cosine(Y);
    second = second * Range;
    second = second / 2.0L;
    const long double sum = first + second;
    float R = storeSingle(sum / g_pi);

    // e. The whole wave on or above the threshold.
    if (Tn >= T) R = storeSingle(static_cast<long double>(TAVG) - T);
    // f. The whole wave on or below it; wins over e.
    if (Tx <= T) R = 0.0f;
    return R;
}

}  // namespace

long double arcTangent(long double x) {
    if (!std::isfinite(x)) raiseError(5);
    const long double magnitude = std::fabs(x);
    const long double angle =
        magnitude < 1.0L ? std::atan(magnitude) : kHalfPiExtended - std::atan(1.0L / magnitude);
    return std::signbit(x) ? -angle : angle;
}

long double cosine(long double x) {
    if (!std::isfinite(x) || std::fabs(x) >= 2147483648.0L) raiseError(5);
    return std::cos(x);
}

float initPi() {
    g_pi = storeSingle(arcTangent(1.0L) * 4.0L);
    return g_pi;
}

DegreeDayResult computeDegreeDays(float Tx, float Tn, float LowerThreshold, float UpperThreshold) {
    const float TAVG = storeSingle((static_cast<long double>(Tx) + Tn) / 2.0L);
    const float Range = storeSingle(static_cast<long double>(Tx) - Tn);
    DegreeDayResult result;
    result.DDL = areaAbove(LowerThreshold, Tx, Tn, TAVG, Range);
    result.DDU = areaAbove(UpperThreshold, Tx, Tn, TAVG, Range);
    result.DD = storeSingle(static_cast<long double>(result.DDL) - result.DDU);
    return result;
}

}  // namespace sinedd
