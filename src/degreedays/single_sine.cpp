#include "degreedays/single_sine.hpp"

#include <cmath>
#include <limits>

#include "core/errors.hpp"

namespace sinedd {

// Every result depends on arithmetic between stores being carried with a 64-bit significand.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended format (64-bit significand)");

namespace {

// pi/2 correctly rounded to the 64-bit significand.
constexpr long double kHalfPiExtended = 1.570796326794896619231321691639751442L;

// The day's angles lie within pi/2 of zero, where short series are exact to the last bit of
// the 64-bit significand; the library's long double functions reduce their arguments the
// general way, which costs more than the rest of a day's work.

// pi/2 = kHalfPiHigh + kHalfPiLow; the high part is pi/2 rounded to 64 bits.
constexpr long double kHalfPiHigh = 0x1.921fb54442d1846ap+0L;
constexpr long double kHalfPiLow = -0x1.d9cceba3f91f1976p-66L;

// atan(k/8), k = 0..8, rounded to 64 bits.
constexpr long double kArcTangentOfEighths[9] = {
    0.0L,
    0x1.fd5ba9aac2f6dc66p-4L,
    0x1.f5b75f92c80dd62ap-3L,
    0x1.6f61941e4def08e8p-2L,
    0x1.dac670561bb4f68ap-2L,
    0x1.1e00babdefeb3f36p-1L,
    0x1.4978fa3269ee1248p-1L,
    0x1.700a7c5784633ce8p-1L,
    0x1.921fb54442d1846ap-1L,
};

// |u| <= 1/16: the series to u^19, whose first omitted term is below 2^-72 |u|.
long double arcTangentSeries(long double u) {
    const long double z = u * u;
    long double sum = -1.0L / 19;
    sum = sum * z + 1.0L / 17;
    sum = sum * z - 1.0L / 15;
    sum = sum * z + 1.0L / 13;
    sum = sum * z - 1.0L / 11;
    sum = sum * z + 1.0L / 9;
    sum = sum * z - 1.0L / 7;
    sum = sum * z + 1.0L / 5;
    sum = sum * z - 1.0L / 3;
    return u + u * z * sum;
}

// 0 <= t <= 1: atan(t) = atan(c) + atan((t - c) / (1 + t c)) with c the nearest eighth.
long double arcTangentUnit(long double t) {
    const int k = static_cast<int>(t * 8.0L + 0.5L);
    if (k == 0) return arcTangentSeries(t);
    const long double c = static_cast<long double>(k) / 8.0L;
    return kArcTangentOfEighths[k] + arcTangentSeries((t - c) / (1.0L + t * c));
}

// Taylor series; for |a| <= 0.8 (cosine) and |r| <= 0.78 (sine) the first omitted terms lie
// below 2^-70 of the result.
long double cosineSeries(long double a) {
    const long double z = a * a;
    long double sum = 1.0L / 1124000727777607680000.0L;   // 1/22!
    sum = sum * z - 1.0L / 2432902008176640000.0L;        // 1/20!
    sum = sum * z + 1.0L / 6402373705728000.0L;           // 1/18!
    sum = sum * z - 1.0L / 20922789888000.0L;             // 1/16!
    sum = sum * z + 1.0L / 87178291200.0L;                // 1/14!
    sum = sum * z - 1.0L / 479001600.0L;                  // 1/12!
    sum = sum * z + 1.0L / 3628800.0L;                    // 1/10!
    sum = sum * z - 1.0L / 40320.0L;                      // 1/8!
    sum = sum * z + 1.0L / 720.0L;                        // 1/6!
    sum = sum * z - 1.0L / 24.0L;                         // 1/4!
    sum = sum * z + 0.5L;
    return 1.0L - z * sum;
}

long double sineSeries(long double r) {
    const long double z = r * r;
    long double sum = 1.0L / 51090942171709440000.0L;     // 1/21!
    sum = sum * z - 1.0L / 121645100408832000.0L;         // 1/19!
    sum = sum * z + 1.0L / 355687428096000.0L;            // 1/17!
    sum = sum * z - 1.0L / 1307674368000.0L;              // 1/15!
    sum = sum * z + 1.0L / 6227020800.0L;                 // 1/13!
    sum = sum * z - 1.0L / 39916800.0L;                   // 1/11!
    sum = sum * z + 1.0L / 362880.0L;                     // 1/9!
    sum = sum * z - 1.0L / 5040.0L;                       // 1/7!
    sum = sum * z + 1.0L / 120.0L;                        // 1/5!
    sum = sum * z - 1.0L / 6.0L;                          // 1/3!
    return r + r * z * sum;
}

// Computed once, as the program starts, by the rule that defines it.
const float Pi = initPi();

// Far below the single range: the area of the wave stays below 2^101 for such operands.
constexpr long double kModerate = 0x1p100L;
constexpr float kNarrowRange = 0x1p-20f;

// The area above T of the wave that crosses it at X half-ranges from the mean.
float areaOfWave(float X, float T, float TAVG, float Range) {
    // The crossing angle: the arc tangent of X itself when |X| >= 1 (where the bounds below
    // decide the result, but for X rounded onto the edge), else the arc sine of X. The square of
    // a single is exact in extended precision, so exactly one branch holds, and 1 - X*X is
    // exact and positive.
    const long double squared = static_cast<long double>(X) * X;
    float Y;
    if (squared >= 1.0L) {
        Y = storeSingle(arcTangent(X));
    } else {
        Y = storeSingle(arcTangent(X / std::sqrt(1.0L - squared)));
    }

    // The area, in this order of operations, all in extended precision.
    const long double aboveMean = static_cast<long double>(TAVG) - T;
    const long double angleLeft = static_cast<long double>(Pi) / 2.0L - Y;
    const long double first = aboveMean * angleLeft;
    long double second = cosine(Y);
    second = second * Range;
    second = second / 2.0L;
    const long double sum = first + second;
    return storeSingle(sum / Pi);
}

// The area where the whole wave lies on one side of the threshold, else `R`, the wave's own.
float areaByBounds(float T, float Tx, float Tn, float TAVG, float R) {
    // The whole wave on or above the threshold: the mean's distance from it.
    if (Tn >= T) R = storeSingle(static_cast<long double>(TAVG) - T);
    // The whole wave on or below it: nothing, also when the line above held too.
    if (Tx <= T) R = 0.0f;
    return R;
}

// One threshold's area above the day's wave: from the wave's crossing angle, unless the whole
// wave lies on one side of the threshold.
float areaAbove(float T, float Tx, float Tn, float TAVG, float Range) {
    // A day without a range (Tx = Tn) has no wave to cut: it lies wholly on one side of the
    // threshold, and the bounds below give its value. Dividing by its range would stop the run
    // on an ordinary weather day.
    if (Range == 0.0f) return areaByBounds(T, Tx, Tn, TAVG, 0.0f);
    // The threshold's position in half-ranges from the mean.
    const long double fromMean = static_cast<long double>(T) - TAVG;
    // Where the bounds below decide the result, the area of the wave is never seen; with
    // magnitudes this moderate computing it cannot overflow or fail either, so it is left out.
    // The threshold's position X is then only stored for its overflow, which a range of at least
    // kNarrowRange rules out: |X| stays below 2^100 / 2^-20 x 2 = 2^121.
    const bool decidedByBounds = Tn >= T || Tx <= T;
    const bool moderate = std::fabs(fromMean) < kModerate && std::fabs(Range) < kModerate;
    const bool waveSeen = !(decidedByBounds && moderate);
    float R = 0.0f;
    // twin: areaOfWave for every threshold
    if (waveSeen || std::fabs(Range) < kNarrowRange) {
        const float X = storeSingle(fromMean / Range * 2.0L);
        if (waveSeen) R = areaOfWave(X, T, TAVG, Range);
    }

    return areaByBounds(T, Tx, Tn, TAVG, R);
}

}  // namespace

long double arcTangent(long double x) {
    if (!std::isfinite(x)) raiseError(5);
    const long double magnitude = std::fabs(x);
    // twin: std::atan
    const long double angle =
        magnitude < 1.0L ? arcTangentUnit(magnitude) : kHalfPiExtended - arcTangentUnit(1.0L / magnitude);
    return std::signbit(x) ? -angle : angle;
}

long double cosine(long double x) {
    if (!std::isfinite(x) || std::fabs(x) >= 2147483648.0L) raiseError(5);
    const long double magnitude = std::fabs(x);
    // twin: std::cos
    if (magnitude <= 0.8L) return cosineSeries(magnitude);
    // pi/2 - |x| is exact in its high part, so the complement keeps the full precision of a
    // cosine that nears zero.
    if (magnitude <= 1.6L) return sineSeries((kHalfPiHigh - magnitude) + kHalfPiLow);
    return std::cos(x);
}

float initPi() { return storeSingle(arcTangent(1.0L) * 4.0L); }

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
