#include "degreedays/methods.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "degreedays/try_degree_days.hpp"
#include "support/fixed_stream.hpp"
#include "support/samples.hpp"

namespace sinedd {
namespace {

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

constexpr Method kSingleOf[] = {Method::SingleSine, Method::SingleSine, Method::SingleTriangle,
                                Method::SingleTriangle};

std::string named(Method method, Cutoff cutoff) {
    const Combination& combination = combinationOf(method, cutoff);
    return std::string(combination.methodName) + " " + std::string(combination.cutoffName);
}

// The day by the combination's own function, which must not refuse it.
DegreeDayResult dayOf(Method method, Cutoff cutoff, float Tx, float Tn, float TnNext, float lower, float upper) {
    DegreeDayResult result{-1, -1, -1};
    const Combination& combination = combinationOf(method, cutoff);
    EXPECT_TRUE(combination.day(Tx, Tn, TnNext, lower, upper, combination.cutoff, result))
        << named(method, cutoff) << " refused " << Tx << "/" << Tn << " next " << TnNext;
    return result;
}

// Bits of DDL, DDU and the three cutoffs' DD, or a refusal, as one text to compare.
std::string outcome(Method method, Cutoff cutoff, float Tx, float Tn, float TnNext, float lower, float upper) {
    DegreeDayResult result{};
    const Combination& combination = combinationOf(method, cutoff);
    if (!combination.day(Tx, Tn, TnNext, lower, upper, cutoff, result)) return "refused";
    char text[40];
    std::snprintf(text, sizeof text, "%08x %08x %08x", bitsOf(result.DDL), bitsOf(result.DDU), bitsOf(result.DD));
    return text;
}

template <class Real>
std::string outcomeIn(Method method, Cutoff cutoff, const testing::Day& day, float TnNext) {
    try {
        const DegreeDayResult r = methodDegreeDaysIn<Real>(method, cutoff, day.Tx, day.Tn, TnNext, day.lower, day.upper);
        char text[40];
        std::snprintf(text, sizeof text, "%08x %08x %08x", bitsOf(r.DDL), bitsOf(r.DDU), bitsOf(r.DD));
        return text;
    } catch (const RunError& error) {
        return "error " + std::to_string(error.number);
    }
}

// One day's expected singles: DDL, DDU, and DD by the horizontal, vertical and intermediate
// cutoffs. Where a value is not a short binary fraction, its bits were derived apart from this
// code: the steps evaluated with 60-digit arithmetic, each store rounded to 24 bits,
// nearest-even; the decimals beside them are those singles rounded.
struct Expected {
    const char* why;
    Method method;
    float Tx, Tn, TnNext, lower, upper;
    std::uint32_t DDL, DDU, horizontal, vertical, intermediate;
};

void expectDay(const Expected& row) {
    SCOPED_TRACE(row.why);
    const std::uint32_t wanted[] = {row.horizontal, row.vertical, row.intermediate};
    for (const CutoffEntry& cutoff : kCutoffs) {
        SCOPED_TRACE(cutoff.name);
        const DegreeDayResult r = dayOf(row.method, cutoff.cutoff, row.Tx, row.Tn, row.TnNext, row.lower, row.upper);
        EXPECT_EQ(bitsOf(r.DDL), row.DDL) << r.DDL;
        EXPECT_EQ(bitsOf(r.DDU), row.DDU) << r.DDU;
        EXPECT_EQ(bitsOf(r.DD), wanted[static_cast<int>(cutoff.cutoff)]) << r.DD;
    }
}

// The six places of a day against thresholds 10 and 30. M is the mean, A the half-range, X the
// threshold's position (T - M) / A, whose arc sine is the crossing angle; frac(U) = (pi/2 - Y)/pi.
// H = DDL - DDU; V = H - (U - L) frac(U) = H - 20 frac(U); I = max(DDL - 2 DDU, V).
TEST(Methods, TheSixCasesOfTheSine) {
    const Expected rows[] = {
        // Above both (Tn >= U): DDL = M - L = 26, DDU = M - U = 6, frac(U) = 1: V = 20 - 20 = 0,
        // and I = 26 - 12 = 14: above U the day counts the excess once against its rate.
        {"above both", Method::SingleSine, 40, 32, 32, 10, 30, 0x41D00000u, 0x40C00000u, 0x41A00000u, 0u, 0x41600000u},
        // Below both (Tx <= L): nothing by any cutoff.
        {"below both", Method::SingleSine, 8, 2, 2, 10, 30, 0u, 0u, 0u, 0u, 0u},
        // Between (L <= Tn, Tx <= U): the mean's distance from L, 20 - 10; no time above U, so the
        // cutoffs take nothing away.
        {"between", Method::SingleSine, 28, 12, 12, 10, 30, 0x41200000u, 0u, 0x41200000u, 0x41200000u, 0x41200000u},
        // Lower crossed: M = 16, A = 12, X = -1/2, Y = -pi/6: DDL = (6 (2 pi/3) + 12 cos(pi/6)) / pi
        // = 4 + 6 sqrt(3) / pi = 7.307973; U above Tx, so all three are DDL.
        {"lower crossed", Method::SingleSine, 28, 4, 4, 10, 30, 0x40E9DAEBu, 0u, 0x40E9DAEBu, 0x40E9DAEBu, 0x40E9DAEBu},
        // Upper crossed: M = 26, A = 8, DDL = 16; X = 1/2, Y = pi/6: DDU = (-4 (pi/3) + 8 cos(pi/6))
        // / pi = -4/3 + 4 sqrt(3) / pi = 0.8719822, frac(U) = 1/3: H = 15.128017,
        // V = H - 20/3 = 8.461350, I = 16 - 1.7439643 = 14.256036.
        {"upper crossed", Method::SingleSine, 34, 18, 18, 10, 30, 0x41800000u, 0x3F5F3A39u, 0x41720C5Cu, 0x410761B1u,
         0x416418B9u},
        // Both crossed, the worked example of the single sine (thresholds 15 and 28): DDL =
        // 6.089978, DDU = 0.2711971, H = 5.818781; X(U) = 0.8, Y = 0.9272952, frac(U) = 0.2048328:
        // V = H - 13 x 0.2048328 = 3.155955, I = 6.089978 - 0.5423942 = 5.547584.
        {"both crossed", Method::SingleSine, 30, 10, 10, 15, 28, 0x40C2E119u, 0x3E8ADA58u, 0x40BA3374u, 0x4049FB2Bu,
         0x40B185CEu},
    };
    for (const Expected& row : rows) expectDay(row);
}

// The same places by the triangle, on days whose values are short binary fractions:
// area(T) = (Tx - T)^2 / (2 (Tx - Tn)) and frac(T) = (Tx - T) / (Tx - Tn) where T is crossed.
TEST(Methods, TheCasesOfTheTriangle) {
    const Expected rows[] = {
        // Where no threshold is crossed, the sine's values: the mean's distance, or nothing.
        {"above both", Method::SingleTriangle, 40, 32, 32, 10, 30, 0x41D00000u, 0x40C00000u, 0x41A00000u, 0u, 0x41600000u},
        {"below both", Method::SingleTriangle, 8, 2, 2, 10, 30, 0u, 0u, 0u, 0u, 0u},
        {"between", Method::SingleTriangle, 28, 12, 12, 10, 30, 0x41200000u, 0u, 0x41200000u, 0x41200000u,
         0x41200000u},
        // Lower crossed: 18^2 / 48 = 6.75.
        {"lower crossed", Method::SingleTriangle, 28, 4, 4, 10, 30, 0x40D80000u, 0u, 0x40D80000u, 0x40D80000u,
         0x40D80000u},
        // Upper crossed: DDL = 26 - 10 = 16; DDU = 4^2 / 32 = 0.5, frac(U) = 4/16: H = 15.5,
        // V = 15.5 - 20/4 = 10.5, I = 16 - 1 = 15.
        {"upper crossed", Method::SingleTriangle, 34, 18, 18, 10, 30, 0x41800000u, 0x3F000000u, 0x41780000u,
         0x41280000u, 0x41700000u},
        // Both crossed: DDL = 26^2 / 64 = 10.5625, DDU = 6^2 / 64 = 0.5625, frac(U) = 6/32: H = 10,
        // V = 10 - 3.75 = 6.25, I = 10.5625 - 1.125 = 9.4375 (the area above U is the smaller cut).
        {"both crossed", Method::SingleTriangle, 36, 4, 4, 10, 30, 0x41290000u, 0x3F100000u, 0x41200000u, 0x40C80000u,
         0x41170000u},
        // A narrow band, 10 to 12: DDU = 24^2 / 64 = 9, frac(U) = 24/32: H = 1.5625, V = 1.5625 -
        // 2 x 0.75 = 0.0625, and DDL - 2 DDU = -7.4375 falls below it, so I is the vertical value.
        {"intermediate no less than vertical", Method::SingleTriangle, 36, 4, 4, 10, 12, 0x41290000u, 0x41100000u,
         0x3FC80000u, 0x3D800000u, 0x3D800000u},
    };
    for (const Expected& row : rows) expectDay(row);
}

// Two halves: the single method's day on (Tx, Tn) and on (Tx, TnNext), and their mean; the
// intermediate cutoff takes max(mean I, mean V).
TEST(Methods, TheDoubleMethodsAreTheMeansOfTheirHalves) {
    const Expected rows[] = {
        // Triangle, (36, 4) as above: 10.5625, 0.5625, H 10, V 6.25, I 9.4375; (36, 20): DDL = 28 - 10
        // = 18, DDU = 6^2 / 32 = 1.125, frac(U) = 6/16: H = 16.875, V = 16.875 - 7.5 = 9.375,
        // I = 18 - 2.25 = 15.75. Means: 14.28125, 0.84375, 13.4375, 7.8125, 12.59375.
        {"double triangle", Method::DoubleTriangle, 36, 4, 20, 10, 30, 0x41648000u, 0x3F580000u, 0x41570000u,
         0x40FA0000u, 0x41498000u},
        // Sine, (34, 18) as the upper-crossed case above: 16, 0.8719822, H 15.128017, V 8.461350,
        // I 14.256036; (34, 26): M = 30, A = 4, DDL = 20, X(U) = 0, Y = 0: DDU = (0 + 4 cos 0) / pi =
        // 1.2732395, frac(U) = 1/2: H = 18.726761, V = 8.726761, I = 17.453522. Means: 18,
        // 1.0726109, 16.927389, 8.594055, 15.854778.
        {"double sine", Method::DoubleSine, 34, 18, 26, 10, 30, 0x41900000u, 0x3F894B50u, 0x41876B4Bu, 0x41098140u,
         0x417DAD2Cu},
        // The worked day of the guide to the methods by the sine. (36, 4): M = 20, A = 16, X = -5/8
        // and 5/8, so DDL - DDU = 10 exactly; DDL = 11.124700, DDU = 1.1246995, frac(U) =
        // 0.28509897: V = 10 - 5.7019794 = 4.2980204, I = 11.124700 - 2.2493989 = 8.8753004.
        // (36, 20): DDL = 18, X(U) = 1/4: DDU = 1.6264789, frac(U) = 0.41956937, H = 16.373522,
        // V = 7.9821343, I = 14.747042. Means: 14.562349, 1.3755891, 13.186761, 6.1400776,
        // 11.811171.
        {"single sine, the guide's day", Method::SingleSine, 36, 4, 20, 10, 30, 0x4131FEC5u, 0x3F8FF627u, 0x41200000u,
         0x40898962u, 0x410E013Bu},
        {"double sine, the guide's day", Method::DoubleSine, 36, 4, 20, 10, 30, 0x4168FF62u, 0x3FB0134Eu, 0x4152FCF9u,
         0x40C47B84u, 0x413CFA8Eu},
        // Sine, (28, 4) crossing L only, 7.307973, and (28, 12) between, 10: the mean 8.653987.
        {"double sine, lower crossed", Method::DoubleSine, 28, 4, 12, 10, 30, 0x410A76BBu, 0u, 0x410A76BBu,
         0x410A76BBu, 0x410A76BBu},
    };
    for (const Expected& row : rows) expectDay(row);
}

// The upper threshold at Tx and at Tn, and one unit of the last place inside the day beside
// each: the cutoffs meet their limits there instead of jumping.
TEST(Methods, TheCutoffsAtTheUpperThresholdsEdges) {
    const Expected rows[] = {
        // U = Tx: the day never goes above it (f wins), so the cutoffs take nothing away.
        {"sine, U at Tx", Method::SingleSine, 30, 10, 10, 10, 30, 0x41200000u, 0u, 0x41200000u, 0x41200000u,
         0x41200000u},
        {"triangle, U at Tx", Method::SingleTriangle, 30, 10, 10, 10, 30, 0x41200000u, 0u, 0x41200000u, 0x41200000u,
         0x41200000u},
        // U = Tn: the whole day above it: DDL = 25, DDU = 5, frac(U) = 1: V = 20 - 20 = 0 and
        // I = 25 - 10 = 15.
        {"sine, U at Tn", Method::SingleSine, 40, 30, 30, 10, 30, 0x41C80000u, 0x40A00000u, 0x41A00000u, 0u,
         0x41700000u},
        {"triangle, U at Tn", Method::SingleTriangle, 40, 30, 30, 10, 30, 0x41C80000u, 0x40A00000u, 0x41A00000u, 0u,
         0x41700000u},
        // A day without a range at U: it lies both on and below U, and lying below wins, as for
        // the area: frac(U) = 0, so V = H = 30 - 10, not 20 - 20 x 1.
        {"sine, Tx = Tn = U", Method::SingleSine, 30, 30, 30, 10, 30, 0x41A00000u, 0u, 0x41A00000u, 0x41A00000u,
         0x41A00000u},
        {"triangle, Tx = Tn = U", Method::SingleTriangle, 30, 30, 30, 10, 30, 0x41A00000u, 0u, 0x41A00000u,
         0x41A00000u, 0x41A00000u},
        // U = 0 beside Tx = 1e-7 (a single of 1.0000000117e-7), Tn = -30: the mean -14.99999995
        // stores as -15 and the range as 30, so X stores as exactly 1 and the single sine's steps
        // take arctan(1) = pi/4 for the area, which stands: DDL = 2.5424488, DDU = -0.37381399,
        // H = 2.9162626. The wave only touches U at its peak, so frac(U) is the edge's 0, not
        // (pi/2 - pi/4) / pi: V = H, as with U at Tx (where DDU = 0, V = H = 2.5424488), not
        // H - 10/4. I is H too: DDL - 2 DDU = 3.2900767 would add twice the area below 0.
        {"sine, U within rounding of Tx", Method::SingleSine, 1e-7f, -30, -30, -10, 0, 0x4022B77Bu, 0xBEBF648Cu,
         0x403AA40Cu, 0x403AA40Cu, 0x403AA40Cu},
        {"sine, U at Tx = 1e-7", Method::SingleSine, 1e-7f, -30, -30, -10, 1e-7f, 0x4022B77Bu, 0u, 0x4022B77Bu,
         0x4022B77Bu, 0x4022B77Bu},
        // L = 0 beside the same Tx: DDL = -0.37381399 by the steps, which the horizontal value
        // keeps (it is the single sine's DD); the other two do not fall below 0.
        {"sine, L within rounding of Tx", Method::SingleSine, 1e-7f, -30, -30, 0, 1000, 0xBEBF648Cu, 0u, 0xBEBF648Cu,
         0u, 0u},
        // U = 0 beside Tn = -1e-7, Tx = 30: X stores as -1; the area is the steps' 14.626186, and
        // frac(U) the edge's 1 (not 3/4): V = H - 10 = 10.373814 - 10 = 0.37381363, the
        // intermediate's I = 25 - 29.252373 below it. With U at Tn, V = 10 - 10 x 1 rounds to
        // 1.0000000117e-7, the distance from Tn to U in the mean the steps store.
        {"sine, U within rounding of Tn", Method::SingleSine, 30, -1e-7f, -1e-7f, -10, 0, 0x41C80000u, 0x416A04DCu,
         0x4125FB24u, 0x3EBF6480u, 0x3EBF6480u},
        {"sine, U at Tn = -1e-7", Method::SingleSine, 30, -1e-7f, -1e-7f, -10, -1e-7f, 0x41C80000u, 0x41700000u,
         0x41200000u, 0x33D6BF95u, 0x33D6BF95u},
    };
    for (const Expected& row : rows) expectDay(row);

    // The triangle beside the edges, U one unit of the last place inside (30, 10): next to Tx,
    // frac(U) = 2^-19 / 20 and V is H less 20 x that; next to Tn, frac(U) just below 1 and V just
    // above 0.
    const float belowTx = std::nextafter(30.0f, 0.0f);
    const DegreeDayResult nearTx = dayOf(Method::SingleTriangle, Cutoff::Vertical, 30, 10, 10, 10, belowTx);
    EXPECT_LT(nearTx.DD, 10.0f);
    EXPECT_GT(nearTx.DD, 10.0f - 1e-5f);
    const float aboveTn = std::nextafter(10.0f, 30.0f);
    const DegreeDayResult nearTn = dayOf(Method::SingleTriangle, Cutoff::Vertical, 30, 10, 10, 0, aboveTn);
    EXPECT_GT(nearTn.DD, 0.0f);
    EXPECT_LT(nearTn.DD, 1e-5f);
}

// The lower threshold above the upper: the horizontal value is DDL - DDU as the single sine
// gives it, negative; the vertical and intermediate ones never fall below 0.
TEST(Methods, ThresholdsInTheWrongOrder) {
    for (const MethodEntry& method : kMethods) {
        SCOPED_TRACE(method.name);
        // (40, 32) against 30 and 10: DDL = 6, DDU = 26.
        EXPECT_EQ(dayOf(method.method, Cutoff::Horizontal, 40, 32, 32, 30, 10).DD, -20.0f);
        EXPECT_EQ(dayOf(method.method, Cutoff::Vertical, 40, 32, 32, 30, 10).DD, 0.0f);
        EXPECT_EQ(dayOf(method.method, Cutoff::Intermediate, 40, 32, 32, 30, 10).DD, 0.0f);
        EXPECT_FALSE(std::signbit(dayOf(method.method, Cutoff::Vertical, 40, 32, 32, 30, 10).DD));
    }
}

// The single sine with a horizontal cutoff is the single sine of every program, bit for bit,
// and refuses the days it refuses.
TEST(Methods, TheSingleSineHorizontalIsTheSingleSine) {
    testing::FixedStream stream(34001);
    for (int i = 0; i < 100000; ++i) {
        const testing::Day day = testing::dayFrom(stream);
        DegreeDayResult expected{}, got{};
        const bool expectedOk = tryDegreeDays(day.Tx, day.Tn, day.lower, day.upper, expected);
        const bool gotOk = singleSineDay(day.Tx, day.Tn, day.Tn, day.lower, day.upper, Cutoff::Horizontal, got);
        ASSERT_EQ(gotOk, expectedOk) << std::hexfloat << day.Tx << " " << day.Tn << " " << day.lower << " " << day.upper;
        if (!gotOk) continue;
        ASSERT_EQ(bitsOf(got.DDL), bitsOf(expected.DDL)) << std::hexfloat << day.Tx << " " << day.Tn;
        ASSERT_EQ(bitsOf(got.DDU), bitsOf(expected.DDU)) << std::hexfloat << day.Tx << " " << day.Tn;
        ASSERT_EQ(bitsOf(got.DD), bitsOf(expected.DD)) << std::hexfloat << day.Tx << " " << day.Tn;
    }
}

// A double method whose next minimum is the day's own (the last day, or one before a missing
// day) gives its single method's values bit for bit, and its refusals.
TEST(Methods, ADoubleMethodOnItsOwnMinimumIsItsSingleMethod) {
    testing::FixedStream stream(34002);
    for (int i = 0; i < 30000; ++i) {
        const testing::Day day = testing::dayFrom(stream);
        for (const Combination& combination : kCombinations) {
            if (!kMethods[static_cast<std::size_t>(combination.method)].usesNextMinimum) continue;
            const Method single = kSingleOf[static_cast<std::size_t>(combination.method)];
            ASSERT_EQ(outcome(combination.method, combination.cutoff, day.Tx, day.Tn, day.Tn, day.lower, day.upper),
                      outcome(single, combination.cutoff, day.Tx, day.Tn, day.Tn, day.lower, day.upper))
                << named(combination.method, combination.cutoff) << std::hexfloat << " " << day.Tx << " " << day.Tn
                << " " << day.lower << " " << day.upper;
        }
    }
}

// The single methods never read the next minimum.
TEST(Methods, ASingleMethodIgnoresTheNextMinimum) {
    testing::FixedStream stream(34003);
    for (int i = 0; i < 10000; ++i) {
        const testing::Day day = testing::dayFrom(stream);
        const float next = testing::tenths(stream, -400, 1100);
        for (const Method method : {Method::SingleSine, Method::SingleTriangle}) {
            for (const CutoffEntry& cutoff : kCutoffs) {
                ASSERT_EQ(outcome(method, cutoff.cutoff, day.Tx, day.Tn, next, day.lower, day.upper),
                          outcome(method, cutoff.cutoff, day.Tx, day.Tn, day.Tn, day.lower, day.upper))
                    << named(method, cutoff.cutoff);
            }
        }
    }
}

// Weather days, every value a tenth as a file gives it and the thresholds in order: vertical <=
// intermediate <= horizontal by every method, and the triangle gives the sine's values where
// neither curve crosses a threshold.
TEST(Methods, TheCutoffsInOrderAndTheShapesAgreeWhereNoThresholdIsCrossed) {
    testing::FixedStream stream(34004);
    int uncrossed = 0;
    const auto tenth = [](std::uint64_t t) { return static_cast<float>(static_cast<int>(t) - 200) / 10.0f; };
    for (int i = 0; i < 30000; ++i) {
        const std::uint64_t minimum = stream.below(600);
        const std::uint64_t range = stream.below(300);
        const std::uint64_t nextMinimum = stream.below(600);
        const std::uint64_t lowerAt = stream.below(350);
        const std::uint64_t band = stream.below(300);
        const float Tn = tenth(minimum);
        const float Tx = tenth(minimum + range);
        const float TnNext = tenth(nextMinimum);
        const float lower = tenth(lowerAt);
        const float upper = tenth(lowerAt + band);
        for (const MethodEntry& method : kMethods) {
            const float H = dayOf(method.method, Cutoff::Horizontal, Tx, Tn, TnNext, lower, upper).DD;
            const float V = dayOf(method.method, Cutoff::Vertical, Tx, Tn, TnNext, lower, upper).DD;
            const float I = dayOf(method.method, Cutoff::Intermediate, Tx, Tn, TnNext, lower, upper).DD;
            SCOPED_TRACE(::testing::Message() << method.name << " " << Tx << "/" << Tn << " next " << TnNext << " "
                                              << lower << ", " << upper);
            ASSERT_GE(V, 0.0f);
            ASSERT_LE(V, I);
            ASSERT_LE(I, H);
        }
        const auto crosses = [](float T, float high, float low) { return low < T && T < high; };
        const bool firstCrosses = crosses(lower, Tx, Tn) || crosses(upper, Tx, Tn);
        const bool secondCrosses = crosses(lower, Tx, TnNext) || crosses(upper, Tx, TnNext);
        for (const CutoffEntry& cutoff : kCutoffs) {
            if (!firstCrosses) {
                ASSERT_EQ(outcome(Method::SingleSine, cutoff.cutoff, Tx, Tn, TnNext, lower, upper),
                          outcome(Method::SingleTriangle, cutoff.cutoff, Tx, Tn, TnNext, lower, upper))
                    << cutoff.name << " " << Tx << "/" << Tn << " " << lower << ", " << upper;
            }
            if (!firstCrosses && !secondCrosses) {
                ASSERT_EQ(outcome(Method::DoubleSine, cutoff.cutoff, Tx, Tn, TnNext, lower, upper),
                          outcome(Method::DoubleTriangle, cutoff.cutoff, Tx, Tn, TnNext, lower, upper))
                    << cutoff.name << " " << Tx << "/" << Tn << " next " << TnNext << " " << lower << ", " << upper;
            }
        }
        uncrossed += !firstCrosses && !secondCrosses;
    }
    // The comparison of the shapes saw days of every kind, not a handful.
    EXPECT_GT(uncrossed, 1000);
}

// Every combination gives the x87's results on every machine, refusals included, on the fixed
// stream of days with next minima of their own: the hash of their values (or error numbers)
// through the software type and through the programs' type is the one the x87 gives, and on
// x86-64 each day is compared with the x87's as well.
TEST(Methods, FixedStreamOfDaysGivesTheX87sHash) {
    testing::FixedStream stream(34005);
    testing::ResultHash soft;
    testing::ResultHash chosen;
    for (int i = 0; i < 20000; ++i) {
        const testing::Day day = testing::dayFrom(stream);
        const float next = stream.below(4) == 0 ? day.Tn : testing::tenths(stream, -400, 1100);
        for (const Combination& combination : kCombinations) {
            const std::string result = outcomeIn<SoftExtended>(combination.method, combination.cutoff, day, next);
            soft.add(result);
            chosen.add(outcomeIn<Extended>(combination.method, combination.cutoff, day, next));
#if SINEDD_HAS_NATIVE_EXTENDED
            ASSERT_EQ(result, outcomeIn<NativeExtended>(combination.method, combination.cutoff, day, next))
                << named(combination.method, combination.cutoff) << std::hexfloat << " " << day.Tx << " " << day.Tn
                << " next " << next << " " << day.lower << " " << day.upper;
#endif
        }
    }
    EXPECT_EQ(soft.value, 0xecb869f43657b647u) << "the software type's hash: 0x" << std::hex << soft.value;
    EXPECT_EQ(chosen.value, 0xecb869f43657b647u) << "the programs' type's hash: 0x" << std::hex << chosen.value;
}

// The functions compute without the lock where no step can fail and under it elsewhere: both
// ways give methodDegreeDaysIn's values, and a refusal exactly where it raises.
TEST(Methods, TheDayFunctionsAreTheCalculationWithoutItsErrors) {
    testing::FixedStream stream(34006);
    int refused = 0;
    for (int i = 0; i < 30000; ++i) {
        const testing::Day day = testing::dayFrom(stream);
        const float next = stream.below(8) == 0 ? std::bit_cast<float>(static_cast<std::uint32_t>(stream.next()))
                                                : testing::tenths(stream, -400, 1100);
        for (const Combination& combination : kCombinations) {
            std::string expected = outcomeIn<Extended>(combination.method, combination.cutoff, day, next);
            if (expected.rfind("error", 0) == 0) {
                expected = "refused";
                ++refused;
            }
            ASSERT_EQ(outcome(combination.method, combination.cutoff, day.Tx, day.Tn, next, day.lower, day.upper),
                      expected)
                << named(combination.method, combination.cutoff) << std::hexfloat << " " << day.Tx << " " << day.Tn
                << " next " << next << " " << day.lower << " " << day.upper;
            ASSERT_EQ(currentErrorNumber(), 0);
        }
    }
    EXPECT_GT(refused, 100);
}

TEST(Methods, ARefusedDayGivesFalseAndLeavesTheResult) {
    struct Row {
        const char* why;
        Method method;
        float Tx, Tn, TnNext, lower;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        {"a range beyond the single range", Method::SingleSine, 3e38f, -3e38f, -3e38f, 0},
        // The triangle never stores the range, (Tx - L)^2 / (2 (Tx - Tn)) is 7.5e37 on that day;
        // the mean's distance from a threshold far below it is beyond the single range.
        {"the mean's distance from the lower threshold", Method::SingleTriangle, 3e38f, 3e38f, 3e38f, -3e38f},
        {"a maximum not a number", Method::SingleTriangle, nan, 10, 10, 0},
        {"a minimum not a number", Method::SingleTriangle, 30, nan, nan, 0},
        {"an infinite minimum", Method::SingleTriangle, 30, -infinity, -infinity, 0},
        {"a threshold not a number", Method::SingleSine, 30, 10, 10, nan},
        // The first half is an ordinary day of its own (the single sine computes it); the second
        // half's range overflows.
        {"the second half's range", Method::DoubleSine, 3e38f, 3e38f, -3e38f, 0},
        {"the second half's next minimum not a number", Method::DoubleTriangle, 30, 10, nan, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        SCOPED_TRACE(kMethods[static_cast<std::size_t>(row.method)].name);
        for (const CutoffEntry& cutoff : kCutoffs) {
            DegreeDayResult result{1, 2, 3};
            EXPECT_FALSE(combinationOf(row.method, cutoff.cutoff)
                             .day(row.Tx, row.Tn, row.TnNext, row.lower, 1000, cutoff.cutoff, result));
            EXPECT_EQ(result.DDL, 1.0f);
            EXPECT_EQ(result.DDU, 2.0f);
            EXPECT_EQ(result.DD, 3.0f);
            EXPECT_EQ(currentErrorNumber(), 0);
        }
    }
    DegreeDayResult day{};
    EXPECT_TRUE(singleSineDay(3e38f, 3e38f, -3e38f, 0, 1000, Cutoff::Horizontal, day));
    ASSERT_TRUE(singleTriangleDay(3e38f, -3e38f, -3e38f, 0, 1000, Cutoff::Horizontal, day));
    EXPECT_EQ(day.DDL, 7.5e37f);
}

// Refusals from several threads at once, beside days that succeed: each thread gets its own
// answers and the process-wide error number is left clear.
TEST(Methods, RefusalsFromSeveralThreads) {
    const float days[][3] = {{30, 10, 20}, {3e38f, -3e38f, 0}, {34, 18, 26}, {3e38f, 3e38f, -3e38f}};
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const float* day = days[(i + t) % 4];
                DegreeDayResult result{};
                const bool ok = doubleSineDay(day[0], day[1], day[2], 10, 30, Cutoff::Intermediate, result);
                if (ok != (day[0] < 1e38f)) ++wrong[static_cast<std::size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
    EXPECT_EQ(currentErrorNumber(), 0);
}

// Each combination of the table computes the method and cutoff it names, and the names lead to
// it: on a day where all twelve differ, the twelve functions give twelve different results.
TEST(Methods, TheTableOfCombinations) {
    std::vector<std::string> seen;
    for (const Combination& combination : kCombinations) {
        SCOPED_TRACE(named(combination.method, combination.cutoff));
        EXPECT_EQ(methodNamed(combination.methodName), combination.method);
        EXPECT_EQ(cutoffNamed(combination.cutoffName), combination.cutoff);
        EXPECT_EQ(&combinationOf(combination.method, combination.cutoff), &combination);
        // (34, 18), next minimum 26, thresholds 10 and 30: both shapes cross U in both halves.
        const testing::Day day{34, 18, 10, 30};
        EXPECT_EQ(outcome(combination.method, combination.cutoff, 34, 18, 26, 10, 30),
                  outcomeIn<Extended>(combination.method, combination.cutoff, day, 26));
        const std::string text = outcome(combination.method, combination.cutoff, 34, 18, 26, 10, 30);
        for (const std::string& other : seen) EXPECT_NE(text, other);
        seen.push_back(text);
    }
    for (const char* name : {"", "sine", "Single-Sine", "single-sine ", "single_sine", "double"}) {
        EXPECT_FALSE(methodNamed(name).has_value()) << name;
    }
    for (const char* name : {"", "Horizontal", "horizontal ", "cut", "none"}) {
        EXPECT_FALSE(cutoffNamed(name).has_value()) << name;
    }
}

}  // namespace
}  // namespace sinedd
