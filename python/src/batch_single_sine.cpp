#include "batch_single_sine.hpp"

#include <immintrin.h>

#include "degreedays/fast_single_sine.hpp"
#include "degreedays/try_degree_days.hpp"

namespace sinedd::grid {

namespace {

// The double steps of fastDegreeDays, each operation the same in every lane as there, in the
// same order (the same IEEE operations give the same bits in a vector as in a register of
// their own): a lane decides where fastDegreeDays would, with the same singles, and the days
// it leaves undecided go to tryDegreeDays, as fastDegreeDays sends them. Both branches of a
// choice are computed and the lane's own is kept, so that the days of a vector need not agree.
// Nothing here raises: a lane's by-products that are not its own (a square root of a negative,
// an index off the table) are thrown away, and no floating-point flag is ever read.

#define SINEDD_AVX2 __attribute__((target("avx2")))

constexpr double kHalfPiHigh = 1.5707963267948966;
constexpr double kHalfPiLow = 6.123233995736766e-17;
constexpr double kPiOfSingle = 3.1415927410125732;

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

constexpr float kModerate = 0x1p50f;
constexpr float kNarrowestRange = 0x1p-20f;

using Doubles = __m256d;
using Singles = __m128;

SINEDD_AVX2 inline Doubles all(double value) { return _mm256_set1_pd(value); }
SINEDD_AVX2 inline Doubles magnitude(Doubles v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
SINEDD_AVX2 inline Doubles negated(Doubles v) { return _mm256_xor_pd(_mm256_set1_pd(-0.0), v); }
SINEDD_AVX2 inline Doubles choose(Doubles when, Doubles yes, Doubles no) { return _mm256_blendv_pd(no, yes, when); }
SINEDD_AVX2 inline Doubles widened(Singles v) { return _mm256_cvtps_pd(v); }
SINEDD_AVX2 inline Singles narrowed(Doubles v) { return _mm256_cvtpd_ps(v); }
SINEDD_AVX2 inline Doubles both(Doubles a, Doubles b) { return _mm256_and_pd(a, b); }
SINEDD_AVX2 inline Doubles either(Doubles a, Doubles b) { return _mm256_or_pd(a, b); }

// exactDifference of fastDegreeDays: a - b, and where its two-sum remainder is zero.
SINEDD_AVX2 inline Doubles exactDifference(Doubles a, Doubles b, Doubles& difference) {
    difference = _mm256_sub_pd(a, b);
    const Doubles partOfB = _mm256_sub_pd(difference, a);
    const Doubles partOfA = _mm256_sub_pd(difference, partOfB);
    const Doubles error = _mm256_add_pd(_mm256_sub_pd(a, partOfA), _mm256_sub_pd(negated(b), partOfB));
    return _mm256_cmp_pd(error, _mm256_setzero_pd(), _CMP_EQ_OQ);
}

// roundsAlike: the single nearest `approx`, and where every value within `error` rounds to it.
// The neighbouring singles are those of nextafter, made from the bits: one step away from zero
// or toward it, and the least subnormal on either side of a zero.
SINEDD_AVX2 inline Doubles roundsAlike(Doubles approx, Doubles error, Singles& single) {
    single = narrowed(approx);
    const Doubles s = widened(single);
    const __m128i bits = _mm_castps_si128(single);
    const __m128i negative = _mm_srai_epi32(bits, 31);
    const __m128i step = _mm_sub_epi32(_mm_xor_si128(_mm_set1_epi32(1), negative), negative);   // +1, or -1
    const __m128i zero = _mm_cmpeq_epi32(_mm_and_si128(bits, _mm_set1_epi32(0x7fffffff)), _mm_setzero_si128());
    const __m128i upBits = _mm_blendv_epi8(_mm_add_epi32(bits, step), _mm_set1_epi32(0x00000001), zero);
    const __m128i downBits =
        _mm_blendv_epi8(_mm_sub_epi32(bits, step), _mm_set1_epi32(static_cast<int>(0x80000001u)), zero);
    const Doubles up = widened(_mm_castsi128_ps(upBits));
    const Doubles down = widened(_mm_castsi128_ps(downBits));
    const Doubles above = _mm256_div_pd(_mm256_add_pd(s, up), all(2));
    const Doubles below = _mm256_div_pd(_mm256_add_pd(s, down), all(2));
    return both(_mm256_cmp_pd(_mm256_sub_pd(approx, error), below, _CMP_GT_OQ),
                _mm256_cmp_pd(_mm256_add_pd(approx, error), above, _CMP_LT_OQ));
}

SINEDD_AVX2 inline Doubles arcTangentSeries(Doubles u) {
    const Doubles z = _mm256_mul_pd(u, u);
    Doubles sum = all(1.0 / 13);
    sum = _mm256_sub_pd(_mm256_mul_pd(sum, z), all(1.0 / 11));
    sum = _mm256_add_pd(_mm256_mul_pd(sum, z), all(1.0 / 9));
    sum = _mm256_sub_pd(_mm256_mul_pd(sum, z), all(1.0 / 7));
    sum = _mm256_add_pd(_mm256_mul_pd(sum, z), all(1.0 / 5));
    sum = _mm256_sub_pd(_mm256_mul_pd(sum, z), all(1.0 / 3));
    return _mm256_add_pd(u, _mm256_mul_pd(_mm256_mul_pd(u, z), sum));
}

// arcTangentOfMagnitude. Its k = 0 branch is the general one with c = 0 (t - 0, 1 + t x 0 and
// t / 1 are t and 1 exactly, and 0 + the series is the series), so one way serves every lane.
SINEDD_AVX2 inline Doubles arcTangentOfMagnitude(Doubles t) {
    const Doubles inverted = _mm256_cmp_pd(t, all(1.0), _CMP_GT_OQ);
    const Doubles unit = choose(inverted, _mm256_div_pd(all(1.0), t), t);
    __m128i k = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(unit, all(8.0)), all(0.5)));
    k = _mm_min_epi32(_mm_max_epi32(k, _mm_setzero_si128()), _mm_set1_epi32(8));
    const Doubles c = _mm256_div_pd(_mm256_cvtepi32_pd(k), all(8.0));
    const Doubles reduced =
        _mm256_div_pd(_mm256_sub_pd(unit, c), _mm256_add_pd(all(1.0), _mm256_mul_pd(unit, c)));
    const Doubles angle = _mm256_add_pd(_mm256_i32gather_pd(kArcTangentOfEighths, k, 8), arcTangentSeries(reduced));
    return choose(inverted, _mm256_add_pd(_mm256_sub_pd(all(kHalfPiHigh), angle), all(kHalfPiLow)), angle);
}

SINEDD_AVX2 inline Doubles arcTangent(Doubles x) {
    const Doubles sign = _mm256_and_pd(x, _mm256_set1_pd(-0.0));
    return _mm256_xor_pd(arcTangentOfMagnitude(magnitude(x)), sign);
}

SINEDD_AVX2 inline Doubles cosine(Doubles y) {
    const Doubles a = magnitude(y);
    Doubles z = _mm256_mul_pd(a, a);
    Doubles sum = all(1.0 / 20922789888000.0);
    sum = _mm256_sub_pd(_mm256_mul_pd(sum, z), all(1.0 / 87178291200.0));
    sum = _mm256_add_pd(_mm256_mul_pd(sum, z), all(1.0 / 479001600.0));
    sum = _mm256_sub_pd(_mm256_mul_pd(sum, z), all(1.0 / 3628800.0));
    sum = _mm256_add_pd(_mm256_mul_pd(sum, z), all(1.0 / 40320.0));
    sum = _mm256_sub_pd(_mm256_mul_pd(sum, z), all(1.0 / 720.0));
    sum = _mm256_add_pd(_mm256_mul_pd(sum, z), all(1.0 / 24.0));
    sum = _mm256_sub_pd(_mm256_mul_pd(sum, z), all(0.5));
    const Doubles nearZero = _mm256_add_pd(all(1.0), _mm256_mul_pd(z, sum));

    const Doubles r = _mm256_add_pd(_mm256_sub_pd(all(kHalfPiHigh), a), all(kHalfPiLow));
    z = _mm256_mul_pd(r, r);
    sum = all(1.0 / 355687428096000.0);
    sum = _mm256_sub_pd(_mm256_mul_pd(sum, z), all(1.0 / 1307674368000.0));
    sum = _mm256_add_pd(_mm256_mul_pd(sum, z), all(1.0 / 6227020800.0));
    sum = _mm256_sub_pd(_mm256_mul_pd(sum, z), all(1.0 / 39916800.0));
    sum = _mm256_add_pd(_mm256_mul_pd(sum, z), all(1.0 / 362880.0));
    sum = _mm256_sub_pd(_mm256_mul_pd(sum, z), all(1.0 / 5040.0));
    sum = _mm256_add_pd(_mm256_mul_pd(sum, z), all(1.0 / 120.0));
    sum = _mm256_sub_pd(_mm256_mul_pd(sum, z), all(1.0 / 6.0));
    const Doubles nearHalfPi = _mm256_add_pd(r, _mm256_mul_pd(_mm256_mul_pd(r, z), sum));
    return choose(_mm256_cmp_pd(a, all(0.8), _CMP_LE_OQ), nearZero, nearHalfPi);
}

// fastAreaAbove in four lanes: the area, and where it is sure.
SINEDD_AVX2 inline Doubles areaAbove(Doubles T, Doubles Tx, Doubles Tn, Doubles TAVG, Doubles Range, Singles& R) {
    const Doubles below = _mm256_cmp_pd(Tn, T, _CMP_GE_OQ);
    const Doubles above = _mm256_cmp_pd(Tx, T, _CMP_LE_OQ);
    const Doubles byBounds = either(either(_mm256_cmp_pd(Range, _mm256_setzero_pd(), _CMP_EQ_OQ), below), above);

    Doubles meanAbove;
    const Doubles boundsSure = either(above, exactDifference(TAVG, T, meanAbove));
    const Singles byTheBounds = _mm_blendv_ps(narrowed(meanAbove), _mm_setzero_ps(), _mm256_cvtpd_ps(above));
    if (_mm256_movemask_pd(byBounds) == 0xF) {
        R = byTheBounds;
        return boundsSure;
    }

    Doubles fromMean;
    Doubles sure = exactDifference(T, TAVG, fromMean);
    const Doubles quotient = _mm256_mul_pd(_mm256_div_pd(fromMean, Range), all(2.0));
    Singles X4;
    sure = both(sure, roundsAlike(quotient, _mm256_mul_pd(magnitude(quotient), all(0x1p-51)), X4));
    const Doubles X = widened(X4);
    const Doubles squared = _mm256_mul_pd(X, X);
    const Doubles onTheEdge = _mm256_cmp_pd(squared, all(1.0), _CMP_GE_OQ);
    const Doubles tangent = choose(onTheEdge, X, _mm256_div_pd(X, _mm256_sqrt_pd(_mm256_sub_pd(all(1.0), squared))));
    const Doubles angle = arcTangent(tangent);
    Singles Y4;
    sure = both(sure, roundsAlike(angle, _mm256_mul_pd(magnitude(angle), all(0x1p-47)), Y4));
    const Doubles Y = widened(Y4);
    Doubles angleLeft;
    sure = both(sure, exactDifference(all(kPiOfSingle / 2.0), Y, angleLeft));
    const Doubles first = _mm256_mul_pd(negated(fromMean), angleLeft);
    const Doubles second = _mm256_div_pd(_mm256_mul_pd(cosine(Y), Range), all(2.0));
    const Doubles area = _mm256_div_pd(_mm256_add_pd(first, second), all(kPiOfSingle));
    const Doubles error = _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(magnitude(first), magnitude(second)), all(0x1p-47)),
                                        _mm256_mul_pd(magnitude(area), all(0x1p-50)));
    Singles ofTheWave;
    sure = both(sure, roundsAlike(area, error, ofTheWave));
    R = _mm_blendv_ps(ofTheWave, byTheBounds, _mm256_cvtpd_ps(byBounds));
    return choose(byBounds, boundsSure, sure);
}

// cannotFail in four lanes.
SINEDD_AVX2 inline Doubles cannotFail(Singles Tx, Singles Tn, Singles lower, Singles upper) {
    const Singles sign = _mm_set1_ps(-0.0f);
    const Singles range = _mm_sub_ps(Tx, Tn);
    const Singles bound = _mm_set1_ps(kModerate);
    Singles moderate = _mm_and_ps(_mm_cmp_ps(_mm_andnot_ps(sign, Tx), bound, _CMP_LT_OQ),
                                  _mm_cmp_ps(_mm_andnot_ps(sign, Tn), bound, _CMP_LT_OQ));
    moderate = _mm_and_ps(moderate, _mm_and_ps(_mm_cmp_ps(_mm_andnot_ps(sign, lower), bound, _CMP_LT_OQ),
                                               _mm_cmp_ps(_mm_andnot_ps(sign, upper), bound, _CMP_LT_OQ)));
    const Singles ranged = _mm_or_ps(_mm_cmp_ps(range, _mm_setzero_ps(), _CMP_EQ_OQ),
                                     _mm_cmp_ps(_mm_andnot_ps(sign, range), _mm_set1_ps(kNarrowestRange), _CMP_GE_OQ));
    // A lane's mask of all ones or zeros is a NaN or a zero as a single, whose widening keeps it
    // a mask of the double's sign: blendv and movemask look at nothing else.
    return widened(_mm_and_ps(moderate, ranged));
}

// Four days; the lanes that are not sure are done by tryDegreeDays.
SINEDD_AVX2 void fourDays(const float* Tx, const float* Tn, const float* lower, const float* upper,
                          DegreeDayResult* out, bool* ok) {
    const Singles x4 = _mm_loadu_ps(Tx), n4 = _mm_loadu_ps(Tn), l4 = _mm_loadu_ps(lower), u4 = _mm_loadu_ps(upper);
    Doubles sure = cannotFail(x4, n4, l4, u4);
    const Doubles x = widened(x4), n = widened(n4);
    Doubles sum, range;
    sure = both(sure, exactDifference(x, negated(n), sum));
    sure = both(sure, exactDifference(x, n, range));
    const Doubles TAVG = widened(narrowed(_mm256_div_pd(sum, all(2.0))));
    const Doubles Range = widened(narrowed(range));
    Singles DDL, DDU;
    sure = both(sure, areaAbove(widened(l4), x, n, TAVG, Range, DDL));
    sure = both(sure, areaAbove(widened(u4), x, n, TAVG, Range, DDU));
    Doubles difference;
    sure = both(sure, exactDifference(widened(DDL), widened(DDU), difference));
    const Singles DD = narrowed(difference);
    alignas(16) float l[4], u[4], d[4];
    _mm_store_ps(l, DDL);
    _mm_store_ps(u, DDU);
    _mm_store_ps(d, DD);
    const int decided = _mm256_movemask_pd(sure);
    for (int i = 0; i < 4; ++i) {
        if (decided & (1 << i)) {
            out[i] = DegreeDayResult{l[i], u[i], d[i]};
            ok[i] = true;
        } else {
            ok[i] = tryDegreeDays(Tx[i], Tn[i], lower[i], upper[i], out[i]);
        }
    }
}

SINEDD_AVX2 void daysInVectors(std::size_t count, const float* Tx, const float* Tn, const float* lower,
                               const float* upper, DegreeDayResult* out, bool* ok) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) fourDays(Tx + i, Tn + i, lower + i, upper + i, out + i, ok + i);
    if (i == count) return;
    // The last few, with days of nothing beside them.
    float x[4] = {}, n[4] = {}, l[4] = {}, u[4] = {};
    DegreeDayResult r[4];
    bool done[4];
    for (std::size_t k = 0; i + k < count; ++k) {
        x[k] = Tx[i + k];
        n[k] = Tn[i + k];
        l[k] = lower[i + k];
        u[k] = upper[i + k];
    }
    fourDays(x, n, l, u, r, done);
    for (std::size_t k = 0; i + k < count; ++k) {
        out[i + k] = r[k];
        ok[i + k] = done[k];
    }
}

bool hasVectors() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace

void singleSineDaysOneByOne(std::size_t count, const float* Tx, const float* Tn, const float* lower,
                            const float* upper, DegreeDayResult* out, bool* ok) noexcept {
    for (std::size_t i = 0; i < count; ++i) ok[i] = fastDegreeDays(Tx[i], Tn[i], lower[i], upper[i], out[i]);
}

void singleSineDays(std::size_t count, const float* Tx, const float* Tn, const float* lower, const float* upper,
                    DegreeDayResult* out, bool* ok) noexcept {
    // twin: tryDegreeDays for each day
    if (hasVectors()) {
        daysInVectors(count, Tx, Tn, lower, upper, out, ok);
        return;
    }
    singleSineDaysOneByOne(count, Tx, Tn, lower, upper, out, ok);
}

bool singleSineDaysInVectors() noexcept { return hasVectors(); }

}  // namespace sinedd::grid
