#include "degreedays/methods.hpp"

#include <mutex>

#include "core/errors.hpp"
#include "degreedays/try_degree_days.hpp"

namespace sinedd {

namespace {

enum class Shape { Sine, Triangle };

constexpr Shape shapeOf(Method method) {
    return method == Method::SingleSine || method == Method::DoubleSine ? Shape::Sine : Shape::Triangle;
}

constexpr bool hasTwoHalves(Method method) { return method == Method::DoubleSine || method == Method::DoubleTriangle; }

// One curve from Tn through Tx and back against both thresholds: the areas above them, and the
// fraction of the curve above the upper one where the cutoff needs it. All stored.
struct Curve {
    float lower = 0.0f;
    float upper = 0.0f;
    float fractionAboveUpper = 0.0f;
};

// The triangle against one threshold. Where the whole curve lies on one side of it, the same
// steps as the sine's, on the same stored mean, so that the two shapes agree there bit for bit;
// else the triangle above it, on the range as the extended type holds it: Tx - T < Tx - Tn then
// stays so after rounding, and the fraction never exceeds 1.
template <class Real>
float triangleArea(float T, float Tx, float Tn, float TAVG) {
    if (Tx <= T) return 0.0f;
    if (Tn >= T) return storeSingle(Real(TAVG) - Real(T));
    const Real above = Real(Tx) - Real(T);
    return storeSingle(above * above / (Real(2) * (Real(Tx) - Real(Tn))));
}

template <class Real>
float triangleFraction(float T, float Tx, float Tn) {
    if (Tx <= T) return 0.0f;
    if (Tn >= T) return 1.0f;
    return storeSingle((Real(Tx) - Real(T)) / (Real(Tx) - Real(Tn)));
}

template <class Real>
Curve curveOf(Shape shape, float Tx, float Tn, float LowerThreshold, float UpperThreshold, bool wantFraction) {
    // The day's mean as the single sine stores it. The triangle needs it only where a threshold
    // lies below the whole curve; storing it always refuses, as the sine does, a day with an
    // infinite temperature, which is no temperature.
    const float TAVG = storeSingle((Real(Tx) + Real(Tn)) / Real(2));
    Curve curve;
    if (shape == Shape::Sine) {
        const float Range = storeSingle(Real(Tx) - Real(Tn));
        curve.lower = areaAboveThreshold<Real>(LowerThreshold, Tx, Tn, TAVG, Range);
        const WaveAtThreshold upper = waveAtThreshold<Real>(UpperThreshold, Tx, Tn, TAVG, Range);
        curve.upper = upper.area;
        if (wantFraction) curve.fractionAboveUpper = fractionAbove<Real>(UpperThreshold, Tx, Tn, upper.angle);
    } else {
        curve.lower = triangleArea<Real>(LowerThreshold, Tx, Tn, TAVG);
        curve.upper = triangleArea<Real>(UpperThreshold, Tx, Tn, TAVG);
        if (wantFraction) curve.fractionAboveUpper = triangleFraction<Real>(UpperThreshold, Tx, Tn);
    }
    return curve;
}

// +0 for anything not above 0, -0 included.
float flooredAtZero(float value) { return value > 0.0f ? value : 0.0f; }

// One curve's values by the cutoffs. The vertical one takes away all of the day's time above the
// upper threshold at the full rate between the two, (U - L) x frac(U); the intermediate one takes
// away the lesser of that and the area above U once more: max(area(L) - 2 area(U), vertical).
// Where U lies within rounding distance below Tx, the single sine's steps give an area above U a
// little below 0 (their arc tangent's angle, which the horizontal value keeps); the intermediate
// value then takes away nothing instead of adding twice that, and never exceeds the horizontal.
struct CurveValues {
    float horizontal = 0.0f;
    float vertical = 0.0f;
    float intermediate = 0.0f;
};

template <class Real>
CurveValues valuesOf(const Curve& curve, Cutoff cutoff, float LowerThreshold, float UpperThreshold) {
    CurveValues values;
    values.horizontal = storeSingle(Real(curve.lower) - Real(curve.upper));
    if (cutoff == Cutoff::Horizontal) return values;
    const Real band = Real(UpperThreshold) - Real(LowerThreshold);
    values.vertical = flooredAtZero(storeSingle(Real(values.horizontal) - band * Real(curve.fractionAboveUpper)));
    if (cutoff == Cutoff::Vertical) return values;
    float twiceCut = storeSingle(Real(curve.lower) - Real(2) * Real(curve.upper));
    if (twiceCut > values.horizontal) twiceCut = values.horizontal;
    values.intermediate = twiceCut > values.vertical ? twiceCut : values.vertical;
    return values;
}

template <class Real>
float meanOf(float a, float b) {
    return storeSingle((Real(a) + Real(b)) / Real(2));
}

float valueBy(const CurveValues& values, Cutoff cutoff) {
    switch (cutoff) {
        case Cutoff::Horizontal: return values.horizontal;
        case Cutoff::Vertical: return values.vertical;
        case Cutoff::Intermediate: break;
    }
    return values.intermediate;
}

// A day by one method through the non-throwing convention of tryDegreeDays.
template <Method method>
bool dayBy(float Tx, float Tn, float TnNext, float LowerThreshold, float UpperThreshold, Cutoff cutoff,
           DegreeDayResult& result) noexcept {
    // No step of any method reaches beyond the single range on operands this moderate: the
    // single sine's bounds hold for both curves, the triangle's area never exceeds half its
    // range, and the cutoffs' products stay below 2^51.
    const bool moderate = cannotFail(Tx, Tn, LowerThreshold, UpperThreshold) &&
                          (!hasTwoHalves(method) || cannotFail(Tx, TnNext, LowerThreshold, UpperThreshold));
    // twin: methodDegreeDaysIn under the lock, its errors caught
    if (moderate) {
        result = methodDegreeDaysIn<Extended>(method, cutoff, Tx, Tn, TnNext, LowerThreshold, UpperThreshold);
        return true;
    }
    const std::lock_guard<std::mutex> hold(raisingLock());
    try {
        result = methodDegreeDaysIn<Extended>(method, cutoff, Tx, Tn, TnNext, LowerThreshold, UpperThreshold);
        return true;
    } catch (const RunError&) {
        // The number the failure left is nobody's: no run is in progress to report it.
        clearErrorNumber();
        return false;
    }
}

}  // namespace

template <class Real>
DegreeDayResult methodDegreeDaysIn(Method method, Cutoff cutoff, float Tx, float Tn, float TnNext,
                                   float LowerThreshold, float UpperThreshold) {
    const Shape shape = shapeOf(method);
    const bool wantFraction = cutoff != Cutoff::Horizontal;
    const Curve first = curveOf<Real>(shape, Tx, Tn, LowerThreshold, UpperThreshold, wantFraction);
    const CurveValues firstValues = valuesOf<Real>(first, cutoff, LowerThreshold, UpperThreshold);
    if (!hasTwoHalves(method)) return {first.lower, first.upper, valueBy(firstValues, cutoff)};

    // Two halves: the single method's day on (Tx, Tn) and on (Tx, TnNext), each a whole curve, and
    // the mean of the two. The intermediate cutoff takes the means of the halves' intermediate and
    // vertical values first, then the greater.
    const Curve second = curveOf<Real>(shape, Tx, TnNext, LowerThreshold, UpperThreshold, wantFraction);
    const CurveValues secondValues = valuesOf<Real>(second, cutoff, LowerThreshold, UpperThreshold);
    DegreeDayResult result;
    result.DDL = meanOf<Real>(first.lower, second.lower);
    result.DDU = meanOf<Real>(first.upper, second.upper);
    switch (cutoff) {
        case Cutoff::Horizontal: result.DD = meanOf<Real>(firstValues.horizontal, secondValues.horizontal); break;
        case Cutoff::Vertical: result.DD = meanOf<Real>(firstValues.vertical, secondValues.vertical); break;
        case Cutoff::Intermediate: {
            const float intermediate = meanOf<Real>(firstValues.intermediate, secondValues.intermediate);
            const float vertical = meanOf<Real>(firstValues.vertical, secondValues.vertical);
            result.DD = intermediate > vertical ? intermediate : vertical;
            break;
        }
    }
    return result;
}

bool singleSineDay(float Tx, float Tn, float TnNext, float LowerThreshold, float UpperThreshold, Cutoff cutoff,
                   DegreeDayResult& result) noexcept {
    return dayBy<Method::SingleSine>(Tx, Tn, TnNext, LowerThreshold, UpperThreshold, cutoff, result);
}

bool doubleSineDay(float Tx, float Tn, float TnNext, float LowerThreshold, float UpperThreshold, Cutoff cutoff,
                   DegreeDayResult& result) noexcept {
    return dayBy<Method::DoubleSine>(Tx, Tn, TnNext, LowerThreshold, UpperThreshold, cutoff, result);
}

bool singleTriangleDay(float Tx, float Tn, float TnNext, float LowerThreshold, float UpperThreshold, Cutoff cutoff,
                       DegreeDayResult& result) noexcept {
    return dayBy<Method::SingleTriangle>(Tx, Tn, TnNext, LowerThreshold, UpperThreshold, cutoff, result);
}

bool doubleTriangleDay(float Tx, float Tn, float TnNext, float LowerThreshold, float UpperThreshold, Cutoff cutoff,
                       DegreeDayResult& result) noexcept {
    return dayBy<Method::DoubleTriangle>(Tx, Tn, TnNext, LowerThreshold, UpperThreshold, cutoff, result);
}

template DegreeDayResult methodDegreeDaysIn<SoftExtended>(Method, Cutoff, float, float, float, float, float);
#if SINEDD_HAS_NATIVE_EXTENDED
template DegreeDayResult methodDegreeDaysIn<NativeExtended>(Method, Cutoff, float, float, float, float, float);
#endif

}  // namespace sinedd
