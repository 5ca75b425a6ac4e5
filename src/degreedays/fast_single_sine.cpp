#include "degreedays/fast_single_sine.hpp"

#include <cmath>
#include <limits>

#include "degreedays/try_degree_days.hpp"

namespace sinedd {

namespace {

// Why the double steps give the extended steps' singles. Each store of the calculation rounds
// a value v (computed with a 64-bit significand) to single. The steps below compute an
// approximation a of the same value with a bound e such that |a - v| <= e: then, where the
// whole interval [a - e, a + e] lies strictly between the two midpoints around the single
// nearest a, v rounds to that single as well. The bounds add the error of the double steps
// (a few units of 2^-53 each, 2^-50 for the series) to that of the extended ones (2^-62), with
// room to spare; a day with a value closer to a midpoint than its bound (about 8 days in a
// million of weather) goes to the extended steps. Differences that the extended steps make exactly are
// made here by a two-sum whose remainder must be zero.

constexpr double kHalfPiHigh = 1.5707963267948966;     // pi/2 rounded to double
constexpr double kHalfPiLow = 6.123233995736766e-17;   // pi/2 - kHalfPiHigh
constexpr double kPiOfSingle = 3.1415927410125732;      // Pi as the calculation stores it

// atan(k/8), k = 0..8, rounded to double.
constexpr double kArcTangentOfEighths[9] = {
    0.0,
    0.124354994546761435031354849163871025573170191769804089915,
    0.244978663126864154172082481211275810914144098381184067127,
    0.358770670270572220395920063926460734501005896339842186009,
    0.463647609000806116214256231461214402028537054286120263810,
    0.558599315343562435972519848882970385416484622004998236637,
    0.643501108793284386802809228717322638041510591057518131229,
    0.718829999621624504748936756640430940453587113506573068587,
    0.785398163397448309615660845819875721049292349843776455243,
};

// A value within `error` of `approx` rounds to `single`; false where that is not sure.
bool roundsAlike(double approx, double error, float& single) {
    single = static_cast<float>(approx);
    const double s = single;
    const double up = std::nextafter(single, std::numeric_limits<float>::infinity());
    const double down = std::nextafter(single, -std::numeric_limits<float>::infinity());
    // Two neighbouring singles add exactly in double, and halving is exact.
    const double above = (s + up) / 2;
    const double below = (s + down) / 2;
    return approx - error > below && approx + error < above;
}

// a - b as the extended steps make it, where that is exact in double too: the two-sum of a and
// -b gives the rounding error of the difference itself, which must be zero.
bool exactDifference(double a, double b, double& difference) {
    difference = a - b;
    const double partOfB = difference - a;
    const double partOfA = difference - partOfB;
    const double error = (a - partOfA) + (-b - partOfB);
    return error == 0.0;
}

// |u| <= 1/16: the series to u^13, whose first omitted term is below 2^-60 |u|.
double arcTangentSeries(double u) {
    const double z = u * u;
    double sum = 1.0 / 13;
    sum = sum * z - 1.0 / 11;
    sum = sum * z + 1.0 / 9;
    sum = sum * z - 1.0 / 7;
    sum = sum * z + 1.0 / 5;
    sum = sum * z - 1.0 / 3;
    return u + u * z * sum;
}

// 0 <= t: the arc tangent within 2^-50 of itself.
double arcTangentOfMagnitude(double t) {
    const bool inverted = t > 1.0;
    const double unit = inverted ? 1.0 / t : t;
    const int k = static_cast<int>(unit * 8.0 + 0.5);
    double angle;
    if (k == 0) {
        angle = arcTangentSeries(unit);
    } else {
        const double c = k / 8.0;
        angle = kArcTangentOfEighths[k] + arcTangentSeries((unit - c) / (1.0 + unit * c));
    }
    return inverted ? (kHalfPiHigh - angle) + kHalfPiLow : angle;
}

double arcTangent(double x) {
    const double angle = arcTangentOfMagnitude(std::fabs(x));
    return std::signbit(x) ? -angle : angle;
}

// |y| <= 1.5707964 (no stored angle exceeds Pi/2): the cosine within 2^-50 of itself, by its
// series near 0 and the sine of the complement near pi/2, where the cosine nears 0.
double cosine(double y) {
    const double a = std::fabs(y);
    if (a <= 0.8) {
        const double z = a * a;
        double sum = 1.0 / 20922789888000.0;   // 1/16!
        sum = sum * z - 1.0 / 87178291200.0;
        sum = sum * z + 1.0 / 479001600.0;
        sum = sum * z - 1.0 / 3628800.0;
        sum = sum * z + 1.0 / 40320.0;
        sum = sum * z - 1.0 / 720.0;
        sum = sum * z + 1.0 / 24.0;
        sum = sum * z - 0.5;
        return 1.0 + z * sum;
    }
    // kHalfPiHigh - a is exact (a lies within a factor two of it).
    const double r = (kHalfPiHigh - a) + kHalfPiLow;
    const double z = r * r;
    double sum = 1.0 / 355687428096000.0;   // 1/17!
    sum = sum * z - 1.0 / 1307674368000.0;
    sum = sum * z + 1.0 / 6227020800.0;
    sum = sum * z - 1.0 / 39916800.0;
    sum = sum * z + 1.0 / 362880.0;
    sum = sum * z - 1.0 / 5040.0;
    sum = sum * z + 1.0 / 120.0;
    sum = sum * z - 1.0 / 6.0;
    return r + r * z * sum;
}

// One threshold's area, as areaAbove stores it; false where the double steps cannot tell.
bool fastAreaAbove(float T, float Tx, float Tn, float TAVG, float Range, float& R) {
    // The bounds: the mean's distance above the threshold, then 0, f winning over e.
    const bool below = Tn >= T;
    const bool above = Tx <= T;
    if (Range == 0.0f || below || above) {
        if (above) {
            R = 0.0f;
            return true;
        }
        double difference;
        if (!exactDifference(TAVG, T, difference)) return false;
        R = static_cast<float>(difference);
        return true;
    }
    // The threshold's position, in half-ranges from the mean.
    double fromMean;
    if (!exactDifference(T, TAVG, fromMean)) return false;
    const double quotient = fromMean / Range * 2.0;
    float X;
    if (!roundsAlike(quotient, std::fabs(quotient) * 0x1p-51, X)) return false;
    // The crossing angle: a square of a single is exact in double as in extended.
    const double squared = static_cast<double>(X) * X;
    const double angle = squared >= 1.0 ? arcTangent(X) : arcTangent(X / std::sqrt(1.0 - squared));
    float Y;
    if (!roundsAlike(angle, std::fabs(angle) * 0x1p-47, Y)) return false;
    // The area: Pi/2 - Y is exact in extended; here too, or the day goes the long way.
    double angleLeft;
    if (!exactDifference(kPiOfSingle / 2.0, Y, angleLeft)) return false;
    const double first = -fromMean * angleLeft;
    const double second = cosine(Y) * Range / 2.0;
    const double area = (first + second) / kPiOfSingle;
    const double error = (std::fabs(first) + std::fabs(second)) * 0x1p-47 + std::fabs(area) * 0x1p-50;
    return roundsAlike(area, error, R);
}

}  // namespace

bool fastDegreeDays(float Tx, float Tn, float LowerThreshold, float UpperThreshold, DegreeDayResult& result) noexcept {
    // twin: tryDegreeDays
    if (!cannotFail(Tx, Tn, LowerThreshold, UpperThreshold)) {
        return tryDegreeDays(Tx, Tn, LowerThreshold, UpperThreshold, result);
    }
    double sum, range;
    DegreeDayResult fast;
    float DDL, DDU;
    // The mean and the range of two moderate singles of like size are exact in double: their
    // stores then round the same exact values as the extended steps.
    if (exactDifference(Tx, -static_cast<double>(Tn), sum) && exactDifference(Tx, Tn, range)) {
        const float TAVG = static_cast<float>(sum / 2.0);
        const float Range = static_cast<float>(range);
        double difference;
        if (fastAreaAbove(LowerThreshold, Tx, Tn, TAVG, Range, DDL) &&
            fastAreaAbove(UpperThreshold, Tx, Tn, TAVG, Range, DDU) && exactDifference(DDL, DDU, difference)) {
            fast.DDL = DDL;
            fast.DDU = DDU;
            fast.DD = static_cast<float>(difference);
            result = fast;
            return true;
        }
    }
    return tryDegreeDays(Tx, Tn, LowerThreshold, UpperThreshold, result);
}

}  // namespace sinedd
