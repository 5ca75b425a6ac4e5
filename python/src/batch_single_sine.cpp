/*
 * Works out the single sine for a run of days in vectors of 4 or 16 lanes, chosen at run time by
 * what the processor offers, or a day at a time where it offers neither. Each instruction set has
 * a namespace with a type Lanes, whose static functions wrap the intrinsics under one set of
 * names, and single_sine_lanes.inc is compiled in both against that type, which gives avx2::days
 * and avx512::days. widest asks the processor once and keeps the answer, and the public functions
 * choose by it. Vector code must not be reached unless widest has found its set or a wider one, as
 * a processor without those instructions would stop on them.
 */
#include "batch_single_sine.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
// Without this the vector namespaces drop out, widest answers kNone and the days go one by one.
#define SINEDD_HAS_VECTORS 1
#endif

#include "degreedays/fast_single_sine.hpp"
#include "degreedays/try_degree_days.hpp"

namespace sinedd::grid {

#ifdef SINEDD_HAS_VECTORS

namespace {

// The constants of fastDegreeDays, the same doubles.
constexpr double kHalfPiHigh = 1.5707963267948966;
// What rounding to a double left off kHalfPiHigh: the two together hold half pi to about twice a
// double's precision.
constexpr double kHalfPiLow = 6.123233995736766e-17;
// Pi rounded to a single and then written as a double, so it differs from pi in the eighth digit;
// a closer value here would change the results' last bits.
constexpr double kPiOfSingle = 3.1415927410125732;

// Entry k is the arc tangent of k/8: entry 4 is that of 0.5, about 0.4636, and entry 8 that of 1,
// a quarter of pi. The nine entries are why eighth holds its index within 0 to 8.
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

// cannotFail's bounds.
constexpr float kModerate = 0x1p50f;
constexpr float kNarrowestRange = 0x1p-20f;

}  // namespace

// Four lanes of AVX2: doubles in a 256-bit vector, their singles in a 128-bit one, a mask of all
// ones or zeros in each double's lane.
namespace avx2 {

// Lets the compiler use AVX2 inside the marked functions while the rest of the file stays at the
// build's own baseline. A function without the mark could not have these intrinsics inlined into
// it. The name is defined anew for AVX-512 further down, so the include takes whichever is in
// force.
#define SINEDD_LANES __attribute__((target("avx2")))

// The operations are written so that one text can serve vectors of any width: D holds doubles, F
// the same lanes as singles, M a yes or no per lane. One and Twice below carry the same names with
// the same meaning, so a change to one of them belongs in all three.
struct Lanes {
    using D = __m256d;
    using F = __m128;
    using M = __m256d;
    using Index = __m128i;
    static constexpr std::size_t kCount = 4;

    SINEDD_LANES static D all(double v) { return _mm256_set1_pd(v); }
    SINEDD_LANES static D add(D a, D b) { return _mm256_add_pd(a, b); }
    SINEDD_LANES static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    SINEDD_LANES static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    SINEDD_LANES static D div(D a, D b) { return _mm256_div_pd(a, b); }
    SINEDD_LANES static D sqrt(D a) { return _mm256_sqrt_pd(a); }
    // Flips the sign bit alone, so 0 becomes -0, where subtracting from 0 would give +0.
    SINEDD_LANES static D negated(D a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
    // andnot inverts its first operand, so this keeps every bit of a but the sign.
    SINEDD_LANES static D magnitude(D a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    // -v where x is negative, as arcTangent negates the angle of a magnitude.
    SINEDD_LANES static D withSignOf(D v, D x) { return _mm256_xor_pd(v, _mm256_and_pd(x, _mm256_set1_pd(-0.0))); }
    // The comparisons are ordered, as the scalar operators are: a NaN on either side makes the
    // lane false. So a lane where lt is false need not be one where ge is true.
    SINEDD_LANES static M lt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    SINEDD_LANES static M le(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
    SINEDD_LANES static M gt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    SINEDD_LANES static M ge(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    SINEDD_LANES static M eq(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    SINEDD_LANES static M both(M a, M b) { return _mm256_and_pd(a, b); }
    SINEDD_LANES static M either(M a, M b) { return _mm256_or_pd(a, b); }
    // blendv takes the second source where the mask's top bit is set, hence no before yes.
    SINEDD_LANES static D choose(M when, D yes, D no) { return _mm256_blendv_pd(no, yes, when); }
    SINEDD_LANES static M chooseMask(M when, M yes, M no) { return _mm256_blendv_pd(no, yes, when); }
    // movemask gathers the top bit of each lane, so 0xF means that all four are set.
    SINEDD_LANES static bool every(M m) { return _mm256_movemask_pd(m) == 0xF; }
    // Bit i is lane i: a mask true in lanes 0 and 2 gives 5.
    SINEDD_LANES static unsigned bits(M m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
    // Rounds by the processor's current mode, to nearest unless changed, as a scalar cast does.
    SINEDD_LANES static F narrow(D a) { return _mm256_cvtpd_ps(a); }
    SINEDD_LANES static D widen(F a) { return _mm256_cvtps_pd(a); }
    SINEDD_LANES static F load(const float* p) { return _mm_loadu_ps(p); }
    // p must be aligned to 16 bytes, or the store faults; load takes any address.
    SINEDD_LANES static void store(float* p, F a) { _mm_store_ps(p, a); }
    // A double lane's mask as its single lane's: the upper halves of the 64-bit lanes.
    SINEDD_LANES static F chooseSingles(M when, F yes, F no) {
        // The indices count 32-bit pieces, and 1, 3, 5, 7 are the upper ones, which hold the sign
        // bits that the blend reads. The second four only fill the vector, as the cast below drops
        // its upper half.
        const __m256 halves = _mm256_permutevar8x32_ps(_mm256_castpd_ps(when), _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7));
        return _mm_blendv_ps(no, yes, _mm256_castps256_ps128(halves));
    }
    SINEDD_LANES static F allSingles(float v) { return _mm_set1_ps(v); }
    SINEDD_LANES static F subSingles(F a, F b) { return _mm_sub_ps(a, b); }
    SINEDD_LANES static F magnitudeSingles(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    // A single lane's mask as its double lane's: each 32 bits widened with their sign.
    SINEDD_LANES static M ofSingles(F m) { return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_castps_si128(m))); }
    // The comparison is made in single precision, and its mask then widened so that it can be
    // combined with those of the doubles.
    SINEDD_LANES static M ltSingles(F a, F b) { return ofSingles(_mm_cmp_ps(a, b, _CMP_LT_OQ)); }
    SINEDD_LANES static M geSingles(F a, F b) { return ofSingles(_mm_cmp_ps(a, b, _CMP_GE_OQ)); }
    SINEDD_LANES static M eqSingles(F a, F b) { return ofSingles(_mm_cmp_ps(a, b, _CMP_EQ_OQ)); }
    // The index k of arcTangentOfMagnitude, as its cast makes it, kept within the table.
    SINEDD_LANES static Index eighth(D a) {
        // Truncates toward zero; a NaN or a value beyond an int gives the least int, 0x80000000.
        const __m128i k = _mm256_cvttpd_epi32(a);
        // Without these bounds gather could read outside the table. 3.7 gives 3, 9.2 gives 9 and
        // then 8, and a NaN's least int becomes 0.
        return _mm_min_epi32(_mm_max_epi32(k, _mm_setzero_si128()), _mm_set1_epi32(8));
    }
    // Exact, as a double holds each 32-bit integer.
    SINEDD_LANES static D ofIndex(Index k) { return _mm256_cvtepi32_pd(k); }
    SINEDD_LANES static D gather(const double* table, Index k) {
        // The all-ones mask loads each lane, and the 8 is the size of a double in bytes, since k
        // counts entries.
        return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, k, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
    }
    // nextafter toward both infinities, from the bits: a step away from zero or toward it, and
    // the least subnormal on either side of a zero.
    SINEDD_LANES static void neighbours(F single, F& up, F& down) {
        // Read as integers, the bits of singles of one sign are in order of magnitude, so adding
        // or taking 1 moves to the very next single: 1.0f is 0x3f800000 and the next above it
        // 0x3f800001.
        const __m128i bits = _mm_castps_si128(single);
        // The shift copies the sign bit through the lane: -1 for a negative single, 0 for the
        // others.
        const __m128i negative = _mm_srai_epi32(bits, 31);
        // With negative at -1, 1 xor -1 is -2, and -2 less -1 is -1; with 0 it stays +1. Up from
        // -1.0f therefore lowers the bits, from 0xbf800000 to 0xbf7fffff, nearer zero.
        const __m128i step = _mm_sub_epi32(_mm_xor_si128(_mm_set1_epi32(1), negative), negative);   // +1, or -1
        // Clearing the sign catches +0 and -0 alike. Both need replacing, because stepping back
        // from the bits of +0 gives 0xffffffff, a NaN.
        const __m128i zero = _mm_cmpeq_epi32(_mm_and_si128(bits, _mm_set1_epi32(0x7fffffff)), _mm_setzero_si128());
        up = _mm_castsi128_ps(_mm_blendv_epi8(_mm_add_epi32(bits, step), _mm_set1_epi32(0x00000001), zero));
        down = _mm_castsi128_ps(
            _mm_blendv_epi8(_mm_sub_epi32(bits, step), _mm_set1_epi32(static_cast<int>(0x80000001u)), zero));
    }
};

#include "single_sine_lanes.inc"

#undef SINEDD_LANES

}  // namespace avx2

// Sixteen lanes of AVX-512: two vectors of eight doubles side by side (their singles in 256-bit
// vectors, masks in registers of eight bits), whose two chains of steps the processor overlaps:
// a fifth faster than one vector here, where two vectors of AVX2 gain little on one.
namespace avx512 {

// The three features that widest asks for before it answers kAvx512; a feature added here must be
// asked for there too. DQ brings the bitwise operations on 512-bit doubles, VL the masked forms of
// the 256-bit singles.
#define SINEDD_LANES __attribute__((target("avx512f,avx512dq,avx512vl")))

// One vector of eight doubles, half of this namespace's Lanes. Its masks hold a bit per lane
// whatever the lane's width, so those of singles serve doubles without the widening that AVX2
// needs.
struct One {
    using D = __m512d;
    using F = __m256;
    using M = __mmask8;
    using Index = __m256i;
    static constexpr std::size_t kCount = 8;

    SINEDD_LANES static D all(double v) { return _mm512_set1_pd(v); }
    SINEDD_LANES static D add(D a, D b) { return _mm512_add_pd(a, b); }
    SINEDD_LANES static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
    SINEDD_LANES static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
    SINEDD_LANES static D div(D a, D b) { return _mm512_div_pd(a, b); }
    // The mask 0xFF keeps all eight lanes, so none is zeroed.
    SINEDD_LANES static D sqrt(D a) { return _mm512_maskz_sqrt_pd(0xFF, a); }
    SINEDD_LANES static D negated(D a) { return _mm512_xor_pd(a, _mm512_set1_pd(-0.0)); }
    SINEDD_LANES static D magnitude(D a) { return _mm512_andnot_pd(_mm512_set1_pd(-0.0), a); }
    SINEDD_LANES static D withSignOf(D v, D x) { return _mm512_xor_pd(v, _mm512_and_pd(x, _mm512_set1_pd(-0.0))); }
    SINEDD_LANES static M lt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    SINEDD_LANES static M le(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
    SINEDD_LANES static M gt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    SINEDD_LANES static M ge(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
    SINEDD_LANES static M eq(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    // The operands are promoted to int, hence the cast back to eight bits.
    SINEDD_LANES static M both(M a, M b) { return static_cast<M>(a & b); }
    SINEDD_LANES static M either(M a, M b) { return static_cast<M>(a | b); }
    SINEDD_LANES static D choose(M when, D yes, D no) { return _mm512_mask_blend_pd(when, no, yes); }
    // ~when sets the bits above the eighth as well, and the and with no clears them again.
    SINEDD_LANES static M chooseMask(M when, M yes, M no) { return static_cast<M>((when & yes) | (~when & no)); }
    SINEDD_LANES static bool every(M m) { return m == 0xFF; }
    SINEDD_LANES static unsigned bits(M m) { return m; }
    // The zero-masked forms here and below: the plain ones leave an unused source undefined,
    // which GCC 12 warns of.
    SINEDD_LANES static F narrow(D a) { return _mm512_maskz_cvtpd_ps(0xFF, a); }
    SINEDD_LANES static D widen(F a) { return _mm512_maskz_cvtps_pd(0xFF, a); }
    SINEDD_LANES static F load(const float* p) { return _mm256_loadu_ps(p); }
    // p must be aligned to 32 bytes here, twice what the AVX2 store asks.
    SINEDD_LANES static void store(float* p, F a) { _mm256_store_ps(p, a); }
    SINEDD_LANES static F chooseSingles(M when, F yes, F no) { return _mm256_mask_blend_ps(when, no, yes); }
    SINEDD_LANES static F allSingles(float v) { return _mm256_set1_ps(v); }
    SINEDD_LANES static F subSingles(F a, F b) { return _mm256_sub_ps(a, b); }
    SINEDD_LANES static F magnitudeSingles(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    SINEDD_LANES static M ltSingles(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    SINEDD_LANES static M geSingles(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    SINEDD_LANES static M eqSingles(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    SINEDD_LANES static Index eighth(D a) {
        // Values out of range come out as the least int here too, so the bounds below send a NaN
        // to entry 0 as in AVX2.
        const __m256i k = _mm512_maskz_cvttpd_epi32(0xFF, a);
        return _mm256_min_epi32(_mm256_max_epi32(k, _mm256_setzero_si256()), _mm256_set1_epi32(8));
    }
    SINEDD_LANES static D ofIndex(Index k) { return _mm512_maskz_cvtepi32_pd(0xFF, k); }
    SINEDD_LANES static D gather(const double* table, Index k) {
        return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, k, table, 8);
    }
    // The steps of the AVX2 version on eight singles, with the zeros marked in a mask register.
    SINEDD_LANES static void neighbours(F single, F& up, F& down) {
        const __m256i bits = _mm256_castps_si256(single);
        const __m256i negative = _mm256_srai_epi32(bits, 31);
        const __m256i step = _mm256_sub_epi32(_mm256_xor_si256(_mm256_set1_epi32(1), negative), negative);
        const __mmask8 zero =
            _mm256_cmpeq_epi32_mask(_mm256_and_si256(bits, _mm256_set1_epi32(0x7fffffff)), _mm256_setzero_si256());
        up = _mm256_castsi256_ps(_mm256_mask_blend_epi32(zero, _mm256_add_epi32(bits, step), _mm256_set1_epi32(1)));
        down = _mm256_castsi256_ps(_mm256_mask_blend_epi32(zero, _mm256_sub_epi32(bits, step),
                                                            _mm256_set1_epi32(static_cast<int>(0x80000001u))));
    }
};

// Two vectors side by side as one of twice the lanes, each operation done on both halves.
template <class L>
struct Twice {
    // a holds the first half of the lanes, b the second; load, store and bits keep to that order.
    struct D { typename L::D a, b; };
    struct F { typename L::F a, b; };
    struct M { typename L::M a, b; };
    struct Index { typename L::Index a, b; };
    static constexpr std::size_t kCount = 2 * L::kCount;

    SINEDD_LANES static D all(double v) { return {L::all(v), L::all(v)}; }
    SINEDD_LANES static D add(D x, D y) { return {L::add(x.a, y.a), L::add(x.b, y.b)}; }
    SINEDD_LANES static D sub(D x, D y) { return {L::sub(x.a, y.a), L::sub(x.b, y.b)}; }
    SINEDD_LANES static D mul(D x, D y) { return {L::mul(x.a, y.a), L::mul(x.b, y.b)}; }
    SINEDD_LANES static D div(D x, D y) { return {L::div(x.a, y.a), L::div(x.b, y.b)}; }
    SINEDD_LANES static D sqrt(D x) { return {L::sqrt(x.a), L::sqrt(x.b)}; }
    SINEDD_LANES static D negated(D x) { return {L::negated(x.a), L::negated(x.b)}; }
    SINEDD_LANES static D magnitude(D x) { return {L::magnitude(x.a), L::magnitude(x.b)}; }
    SINEDD_LANES static D withSignOf(D v, D x) { return {L::withSignOf(v.a, x.a), L::withSignOf(v.b, x.b)}; }
    SINEDD_LANES static M lt(D x, D y) { return {L::lt(x.a, y.a), L::lt(x.b, y.b)}; }
    SINEDD_LANES static M le(D x, D y) { return {L::le(x.a, y.a), L::le(x.b, y.b)}; }
    SINEDD_LANES static M gt(D x, D y) { return {L::gt(x.a, y.a), L::gt(x.b, y.b)}; }
    SINEDD_LANES static M ge(D x, D y) { return {L::ge(x.a, y.a), L::ge(x.b, y.b)}; }
    SINEDD_LANES static M eq(D x, D y) { return {L::eq(x.a, y.a), L::eq(x.b, y.b)}; }
    SINEDD_LANES static M both(M x, M y) { return {L::both(x.a, y.a), L::both(x.b, y.b)}; }
    SINEDD_LANES static M either(M x, M y) { return {L::either(x.a, y.a), L::either(x.b, y.b)}; }
    SINEDD_LANES static D choose(M w, D y, D n) { return {L::choose(w.a, y.a, n.a), L::choose(w.b, y.b, n.b)}; }
    SINEDD_LANES static M chooseMask(M w, M y, M n) { return {L::chooseMask(w.a, y.a, n.a), L::chooseMask(w.b, y.b, n.b)}; }
    // The calls join two plain booleans, so b's lanes are looked at where a's all hold.
    SINEDD_LANES static bool every(M m) { return L::every(m.a) && L::every(m.b); }
    // b's lanes come above a's: with eight lanes a half, a = 0x01 and b = 0x80 give 0x8001, lanes
    // 0 and 15.
    SINEDD_LANES static unsigned bits(M m) { return L::bits(m.a) | (L::bits(m.b) << L::kCount); }
    SINEDD_LANES static F narrow(D x) { return {L::narrow(x.a), L::narrow(x.b)}; }
    SINEDD_LANES static D widen(F x) { return {L::widen(x.a), L::widen(x.b)}; }
    SINEDD_LANES static F load(const float* p) { return {L::load(p), L::load(p + L::kCount)}; }
    // The second half lies kCount singles further on, 32 bytes for One, so an aligned p keeps both
    // stores aligned.
    SINEDD_LANES static void store(float* p, F x) { L::store(p, x.a); L::store(p + L::kCount, x.b); }
    SINEDD_LANES static F chooseSingles(M w, F y, F n) { return {L::chooseSingles(w.a, y.a, n.a), L::chooseSingles(w.b, y.b, n.b)}; }
    SINEDD_LANES static F allSingles(float v) { return {L::allSingles(v), L::allSingles(v)}; }
    SINEDD_LANES static F subSingles(F x, F y) { return {L::subSingles(x.a, y.a), L::subSingles(x.b, y.b)}; }
    SINEDD_LANES static F magnitudeSingles(F x) { return {L::magnitudeSingles(x.a), L::magnitudeSingles(x.b)}; }
    SINEDD_LANES static M ltSingles(F x, F y) { return {L::ltSingles(x.a, y.a), L::ltSingles(x.b, y.b)}; }
    SINEDD_LANES static M geSingles(F x, F y) { return {L::geSingles(x.a, y.a), L::geSingles(x.b, y.b)}; }
    SINEDD_LANES static M eqSingles(F x, F y) { return {L::eqSingles(x.a, y.a), L::eqSingles(x.b, y.b)}; }
    SINEDD_LANES static Index eighth(D x) { return {L::eighth(x.a), L::eighth(x.b)}; }
    SINEDD_LANES static D ofIndex(Index k) { return {L::ofIndex(k.a), L::ofIndex(k.b)}; }
    SINEDD_LANES static D gather(const double* t, Index k) { return {L::gather(t, k.a), L::gather(t, k.b)}; }
    SINEDD_LANES static void neighbours(F s, F& up, F& down) { L::neighbours(s.a, up.a, down.a); L::neighbours(s.b, up.b, down.b); }
};

using Lanes = Twice<One>;

#include "single_sine_lanes.inc"

#undef SINEDD_LANES

}  // namespace avx512

#endif

namespace {

// What widest found. kAvx512 is taken to include AVX2, which singleSineDaysOfLanes relies on when
// asked for 4 lanes.
enum class Vectors { kNone, kAvx2, kAvx512 };

Vectors widest() {
#ifndef SINEDD_HAS_VECTORS
    return Vectors::kNone;
#else
    // A local static is set up once, even with several threads arriving together, so later calls
    // just read it.
    static const Vectors found = [] {
        // GCC asks for this before the queries below where they may run ahead of the program's
        // constructors.
        __builtin_cpu_init();
        // All three are needed; a processor with avx512f alone goes on to the AVX2 test.
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vl")) {
            return Vectors::kAvx512;
        }
        return __builtin_cpu_supports("avx2") ? Vectors::kAvx2 : Vectors::kNone;
    }();
    return found;
#endif
}

}  // namespace

// Serves as the fallback of singleSineDays and as the one-lane choice of singleSineDaysOfLanes, so
// the vector versions can be compared with it.
void singleSineDaysOneByOne(std::size_t count, const float* Tx, const float* Tn, const float* lower,
                            const float* upper, DegreeDayResult* out, bool* ok) noexcept {
    for (std::size_t i = 0; i < count; ++i) ok[i] = fastDegreeDays(Tx[i], Tn[i], lower[i], upper[i], out[i]);
}

// Lets a caller pick a width by number instead of taking the widest. A count other than 1, 4 or 16
// gives a null pointer as well, so the result must be tested before it is called.
SingleSineDays singleSineDaysOfLanes(std::size_t lanes) noexcept {
    if (lanes == 1) return singleSineDaysOneByOne;
#ifdef SINEDD_HAS_VECTORS
    const Vectors has = widest();
    // A processor with AVX-512 can be asked for the four lanes too.
    if (lanes == 4 && has != Vectors::kNone) return avx2::days;
    if (lanes == 16 && has == Vectors::kAvx512) return avx512::days;
#endif
    return nullptr;
}

void singleSineDays(std::size_t count, const float* Tx, const float* Tn, const float* lower, const float* upper,
                    DegreeDayResult* out, bool* ok) noexcept {
    // twin: tryDegreeDays for each day
#ifdef SINEDD_HAS_VECTORS
    switch (widest()) {
        case Vectors::kAvx512:
            avx512::days(count, Tx, Tn, lower, upper, out, ok);
            return;
        case Vectors::kAvx2:
            avx2::days(count, Tx, Tn, lower, upper, out, ok);
            return;
        // Leaves the switch for the call after it, which is also what a build without vectors
        // runs.
        case Vectors::kNone:
            break;
    }
#endif
    singleSineDaysOneByOne(count, Tx, Tn, lower, upper, out, ok);
}

// The numbers must stay those of kCount in the two Lanes types: 4 for AVX2, and twice One's 8 for
// AVX-512.
std::size_t singleSineLanes() noexcept {
    switch (widest()) {
        case Vectors::kAvx512:
            return 16;
        case Vectors::kAvx2:
            return 4;
        case Vectors::kNone:
            break;
    }
    return 1;
}

}  // namespace sinedd::grid
