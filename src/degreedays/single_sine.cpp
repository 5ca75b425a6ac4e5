#include "degreedays/single_sine.hpp"

#include <cmath>

#include "core/errors.hpp"

namespace sinedd {

namespace {

// Every constant is given by its exact parts, significand x 2^exponent, the 64-bit values that
// the decimal or hexadecimal numbers they stand for round to; a variable template makes each
// a constant of whichever type the kernel runs on.
template <class Real>
constexpr Real parts(std::uint64_t significand, int exponent) {
    return Real::fromParts(false, exponent, significand);
}

// pi/2 correctly rounded to the 64-bit significand (the high part of the split below).
template <class Real>
constexpr Real kHalfPiExtended = parts<Real>(0xc90fdaa22168c235, -63);

// The day's angles lie within pi/2 of zero, where short series are exact to the last bit of
// the 64-bit significand; the general reduction of a library's functions costs more than the
// rest of a day's work.

// pi/2 = kHalfPiHigh + kHalfPiLow; the high part is pi/2 rounded to 64 bits.
template <class Real>
constexpr Real kHalfPiHigh = parts<Real>(0xc90fdaa22168c235, -63);
template <class Real>
constexpr Real kHalfPiLow = Real::fromParts(true, -129, 0xece675d1fc8f8cbb);

// atan(k/8), k = 0..8, rounded to 64 bits.
template <class Real>
constexpr Real kArcTangentOfEighths[9] = {
    Real(0),
    parts<Real>(0xfeadd4d5617b6e33, -67),
    parts<Real>(0xfadbafc96406eb15, -66),
    parts<Real>(0xb7b0ca0f26f78474, -65),
    parts<Real>(0xed63382b0dda7b45, -65),
    parts<Real>(0x8f005d5ef7f59f9b, -64),
    parts<Real>(0xa4bc7d1934f70924, -64),
    parts<Real>(0xb8053e2bc2319e74, -64),
    parts<Real>(0xc90fdaa22168c235, -64),
};

// 1/n for the odd n of the arc tangent's series, each rounded to 64 bits.
template <class Real> constexpr Real kInverse19 = parts<Real>(0xd79435e50d79435e, -68);
template <class Real> constexpr Real kInverse17 = parts<Real>(0xf0f0f0f0f0f0f0f1, -68);
template <class Real> constexpr Real kInverse15 = parts<Real>(0x8888888888888889, -67);
template <class Real> constexpr Real kInverse13 = parts<Real>(0x9d89d89d89d89d8a, -67);
template <class Real> constexpr Real kInverse11 = parts<Real>(0xba2e8ba2e8ba2e8c, -67);
template <class Real> constexpr Real kInverse9 = parts<Real>(0xe38e38e38e38e38e, -67);
template <class Real> constexpr Real kInverse7 = parts<Real>(0x9249249249249249, -66);
template <class Real> constexpr Real kInverse5 = parts<Real>(0xcccccccccccccccd, -66);
template <class Real> constexpr Real kInverse3 = parts<Real>(0xaaaaaaaaaaaaaaab, -65);

// 1/n! for the cosine's even n and the sine's odd n, each rounded to 64 bits.
template <class Real> constexpr Real kInverseFactorial22 = parts<Real>(0x8671cb6dbfc294a3, -133);
template <class Real> constexpr Real kInverseFactorial21 = parts<Real>(0xb8dc77b6e7ab8c5f, -129);
template <class Real> constexpr Real kInverseFactorial20 = parts<Real>(0xf2a15d201011283d, -125);
template <class Real> constexpr Real kInverseFactorial19 = parts<Real>(0x97a4da340a0ab926, -120);
template <class Real> constexpr Real kInverseFactorial18 = parts<Real>(0xb413c31dcbecbbde, -116);
template <class Real> constexpr Real kInverseFactorial17 = parts<Real>(0xca963b81856a5359, -112);
template <class Real> constexpr Real kInverseFactorial16 = parts<Real>(0xd73f9f399dc0f88f, -108);
template <class Real> constexpr Real kInverseFactorial15 = parts<Real>(0xd73f9f399dc0f88f, -104);
template <class Real> constexpr Real kInverseFactorial14 = parts<Real>(0xc9cba54603e4e906, -100);
template <class Real> constexpr Real kInverseFactorial13 = parts<Real>(0xb092309d43684be5, -96);
template <class Real> constexpr Real kInverseFactorial12 = parts<Real>(0x8f76c77fc6c4bdaa, -92);
template <class Real> constexpr Real kInverseFactorial11 = parts<Real>(0xd7322b3faa271c7f, -89);
template <class Real> constexpr Real kInverseFactorial10 = parts<Real>(0x93f27dbbc4fae397, -85);
template <class Real> constexpr Real kInverseFactorial9 = parts<Real>(0xb8ef1d2ab6399c7d, -82);
template <class Real> constexpr Real kInverseFactorial8 = parts<Real>(0xd00d00d00d00d00d, -79);
template <class Real> constexpr Real kInverseFactorial7 = parts<Real>(0xd00d00d00d00d00d, -76);
template <class Real> constexpr Real kInverseFactorial6 = parts<Real>(0xb60b60b60b60b60b, -73);
template <class Real> constexpr Real kInverseFactorial5 = parts<Real>(0x8888888888888889, -70);
template <class Real> constexpr Real kInverseFactorial4 = parts<Real>(0xaaaaaaaaaaaaaaab, -68);
template <class Real> constexpr Real kInverseFactorial3 = parts<Real>(0xaaaaaaaaaaaaaaab, -66);

// Where the cosine's series gives way to the sine's of the complement: 0.8 and 1.6 rounded to 64
// bits.
template <class Real> constexpr Real kCosineSeriesEnd = parts<Real>(0xcccccccccccccccd, -64);
template <class Real> constexpr Real kSineSeriesEnd = parts<Real>(0xcccccccccccccccd, -63);

// Beyond the day's angles, the argument is brought within pi/4 of a multiple of pi/2: 2/pi to
// find the multiple, and pi/2 in three parts, the first two of 32 bits, so that their products
// by a multiple below 2^31 are exact.
template <class Real> constexpr Real kTwoOverPi = parts<Real>(0xa2f9836e4e441529, -64);
template <class Real> constexpr Real kHalfPiFirst = parts<Real>(0xc90fdaa2, -31);
template <class Real> constexpr Real kHalfPiSecond = parts<Real>(0x2168c234, -63);
template <class Real> constexpr Real kHalfPiThird = parts<Real>(0xc4c6628b80dc1cd1, -127);
template <class Real> constexpr Real kCosineLimit = parts<Real>(1, 31);

// |u| <= 1/16: the series to u^19, whose first omitted term is below 2^-72 |u|.
template <class Real>
Real arcTangentSeries(Real u) {
    const Real z = u * u;
    Real sum = -kInverse19<Real>;
    sum = sum * z + kInverse17<Real>;
    sum = sum * z - kInverse15<Real>;
    sum = sum * z + kInverse13<Real>;
    sum = sum * z - kInverse11<Real>;
    sum = sum * z + kInverse9<Real>;
    sum = sum * z - kInverse7<Real>;
    sum = sum * z + kInverse5<Real>;
    sum = sum * z - kInverse3<Real>;
    return u + u * z * sum;
}

// 0 <= t <= 1: atan(t) = atan(c) + atan((t - c) / (1 + t c)) with c the nearest eighth.
template <class Real>
Real arcTangentUnit(Real t) {
    const auto k = static_cast<int>(truncateToInteger(t * Real(8) + Real(0.5)));
    if (k == 0) return arcTangentSeries(t);
    const Real c = Real(k) / Real(8);
    return kArcTangentOfEighths<Real>[k] + arcTangentSeries((t - c) / (Real(1) + t * c));
}

// Taylor series; for |a| <= 0.8 (cosine) and |r| <= 0.79 (sine) the first omitted terms lie
// below 2^-70 of the result.
template <class Real>
Real cosineSeries(Real a) {
    const Real z = a * a;
    Real sum = kInverseFactorial22<Real>;
    sum = sum * z - kInverseFactorial20<Real>;
    sum = sum * z + kInverseFactorial18<Real>;
    sum = sum * z - kInverseFactorial16<Real>;
    sum = sum * z + kInverseFactorial14<Real>;
    sum = sum * z - kInverseFactorial12<Real>;
    sum = sum * z + kInverseFactorial10<Real>;
    sum = sum * z - kInverseFactorial8<Real>;
    sum = sum * z + kInverseFactorial6<Real>;
    sum = sum * z - kInverseFactorial4<Real>;
    sum = sum * z + Real(0.5);
    return Real(1) - z * sum;
}

template <class Real>
Real sineSeries(Real r) {
    const Real z = r * r;
    Real sum = kInverseFactorial21<Real>;
    sum = sum * z - kInverseFactorial19<Real>;
    sum = sum * z + kInverseFactorial17<Real>;
    sum = sum * z - kInverseFactorial15<Real>;
    sum = sum * z + kInverseFactorial13<Real>;
    sum = sum * z - kInverseFactorial11<Real>;
    sum = sum * z + kInverseFactorial9<Real>;
    sum = sum * z - kInverseFactorial7<Real>;
    sum = sum * z + kInverseFactorial5<Real>;
    sum = sum * z - kInverseFactorial3<Real>;
    return r + r * z * sum;
}

// The cosine of 1.6 <= |x| < 2^31, far beyond any angle of a day: the argument less the nearest
// multiple k of pi/2, then the series of its quadrant.
template <class Real>
Real reducedCosine(Real magnitude) {
    const Real k = nearestInteger(magnitude * kTwoOverPi<Real>);
    const Real r = ((magnitude - k * kHalfPiFirst<Real>) - k * kHalfPiSecond<Real>) - k * kHalfPiThird<Real>;
    switch (truncateToInteger(k) & 3) {
        case 0: return cosineSeries(abs(r));
        case 1: return -sineSeries(r);
        case 2: return -cosineSeries(abs(r));
        default: return sineSeries(r);
    }
}

// Computed once, as the program starts, by the rule that defines it, on the type of the kernel.
template <class Real>
const float Pi = storeSingle(arcTangent(Real(1)) * Real(4));

// Far below the single range: the area of the wave stays below 2^101 for such operands.
template <class Real> constexpr Real kModerate = parts<Real>(1, 100);
constexpr float kModerateRange = 0x1p100f;
constexpr float kNarrowRange = 0x1p-20f;

// The area above T of the wave that crosses it at X half-ranges from the mean, and the angle at
// which it crosses.
template <class Real>
WaveAtThreshold areaOfWave(float X, float T, float TAVG, float Range) {
    // The crossing angle: the arc tangent of X itself when |X| >= 1 (where the bounds below
    // decide the result, but for X rounded onto the edge), else the arc sine of X. The square of
    // a single is exact in extended precision, so exactly one branch holds, and 1 - X*X is
    // exact and positive.
    const Real squared = Real(X) * Real(X);
    float Y;
    float crossing;
    if (squared >= Real(1)) {
        Y = storeSingle(arcTangent(Real(X)));
        // X rounded onto the edge: the wave only touches T, at its peak or its trough. The angle
        // the area takes here is not where it does.
        crossing = X > 0.0f ? Pi<Real> / 2.0f : -(Pi<Real> / 2.0f);
    } else {
        Y = storeSingle(arcTangent(Real(X) / sqrt(Real(1) - squared)));
        crossing = Y;
    }

    // The area, in this order of operations, all in extended precision.
    const Real aboveMean = Real(TAVG) - Real(T);
    const Real angleLeft = Real(Pi<Real>) / Real(2) - Real(Y);
    const Real first = aboveMean * angleLeft;
    Real second = cosine(Real(Y));
    second = second * Real(Range);
    second = second / Real(2);
    const Real sum = first + second;
    return {storeSingle(sum / Real(Pi<Real>)), crossing};
}

// Where the whole wave lies on one side of the threshold, its area, else `wave`'s.
template <class Real>
WaveAtThreshold areaByBounds(float T, float Tx, float Tn, float TAVG, WaveAtThreshold wave) {
    // The whole wave on or above the threshold: the mean's distance from it.
    if (Tn >= T) wave.area = storeSingle(Real(TAVG) - Real(T));
    // The whole wave on or below it: nothing, also when the line above held too.
    if (Tx <= T) wave.area = 0.0f;
    return wave;
}

}  // namespace

// One threshold against the day's wave: from the wave's crossing angle, unless the whole wave
// lies on one side of the threshold.
template <class Real>
WaveAtThreshold waveAtThreshold(float T, float Tx, float Tn, float TAVG, float Range) {
    // A day without a range (Tx = Tn) has no wave to cut: it lies wholly on one side of the
    // threshold, and the bounds below give its value. Dividing by its range would stop the run
    // on an ordinary weather day.
    if (Range == 0.0f) return areaByBounds<Real>(T, Tx, Tn, TAVG, {});
    // The threshold's position in half-ranges from the mean.
    const Real fromMean = Real(T) - Real(TAVG);
    // Where the bounds below decide the result, the area of the wave is never seen; with
    // magnitudes this moderate computing it cannot overflow or fail either, so it is left out.
    // The threshold's position X is then only stored for its overflow, which a range of at least
    // kNarrowRange rules out: |X| stays below 2^100 / 2^-20 x 2 = 2^121.
    const bool decidedByBounds = Tn >= T || Tx <= T;
    const bool moderate = abs(fromMean) < kModerate<Real> && std::fabs(Range) < kModerateRange;
    const bool waveSeen = !(decidedByBounds && moderate);
    WaveAtThreshold wave{};
    // twin: areaOfWave for every threshold
    if (waveSeen || std::fabs(Range) < kNarrowRange) {
        const float X = storeSingle(fromMean / Real(Range) * Real(2));
        if (waveSeen) wave = areaOfWave<Real>(X, T, TAVG, Range);
    }

    return areaByBounds<Real>(T, Tx, Tn, TAVG, wave);
}

template <class Real>
float areaAboveThreshold(float T, float Tx, float Tn, float TAVG, float Range) {
    return waveAtThreshold<Real>(T, Tx, Tn, TAVG, Range).area;
}

template <class Real>
float fractionAbove(float T, float Tx, float Tn, float angle) {
    // The bounds as the area's: the whole wave on or below T (winning), or on or above it.
    if (Tx <= T) return 0.0f;
    if (Tn >= T) return 1.0f;
    return storeSingle((Real(Pi<Real>) / Real(2) - Real(angle)) / Real(Pi<Real>));
}

template <class Real>
Real arcTangent(Real x) {
    if (!isFinite(x)) raiseError(5);
    const Real magnitude = abs(x);
    // twin: std::atan
    const Real angle = magnitude < Real(1) ? arcTangentUnit(magnitude)
                                           : kHalfPiExtended<Real> - arcTangentUnit(Real(1) / magnitude);
    return signBit(x) ? -angle : angle;
}

template <class Real>
Real cosine(Real x) {
    const Real magnitude = abs(x);
    if (!isFinite(x) || magnitude >= kCosineLimit<Real>) raiseError(5);
    // twin: std::cos
    if (magnitude <= kCosineSeriesEnd<Real>) return cosineSeries(magnitude);
    // pi/2 - |x| is exact in its high part, so the complement keeps the full precision of a
    // cosine that nears zero.
    if (magnitude <= kSineSeriesEnd<Real>) return sineSeries((kHalfPiHigh<Real> - magnitude) + kHalfPiLow<Real>);
    return reducedCosine(magnitude);
}

float initPi() { return storeSingle(arcTangent(Extended(1)) * Extended(4)); }

template <class Real>
DegreeDayResult computeDegreeDaysIn(float Tx, float Tn, float LowerThreshold, float UpperThreshold) {
    const float TAVG = storeSingle((Real(Tx) + Real(Tn)) / Real(2));
    const float Range = storeSingle(Real(Tx) - Real(Tn));
    DegreeDayResult result;
    result.DDL = areaAboveThreshold<Real>(LowerThreshold, Tx, Tn, TAVG, Range);
    result.DDU = areaAboveThreshold<Real>(UpperThreshold, Tx, Tn, TAVG, Range);
    result.DD = storeSingle(Real(result.DDL) - Real(result.DDU));
    return result;
}

DegreeDayResult computeDegreeDays(float Tx, float Tn, float LowerThreshold, float UpperThreshold) {
    return computeDegreeDaysIn<Extended>(Tx, Tn, LowerThreshold, UpperThreshold);
}

#define SINEDD_SINGLE_SINE_FOR(Real)                                                                  \
    template DegreeDayResult computeDegreeDaysIn<Real>(float, float, float, float);                   \
    template float areaAboveThreshold<Real>(float, float, float, float, float);                       \
    template WaveAtThreshold waveAtThreshold<Real>(float, float, float, float, float);                \
    template float fractionAbove<Real>(float, float, float, float);                                   \
    template Real arcTangent<Real>(Real);                                                             \
    template Real cosine<Real>(Real);

SINEDD_SINGLE_SINE_FOR(SoftExtended)
#if SINEDD_HAS_NATIVE_EXTENDED
SINEDD_SINGLE_SINE_FOR(NativeExtended)
#endif

}  // namespace sinedd
