#include "degreedays/single_sine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "support/fixed_stream.hpp"
#include "support/samples.hpp"
#include "support/raises.hpp"

namespace sinedd {
namespace {

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

class SingleSine : public ::testing::Test {};

TEST_F(SingleSine, PiIsPiRoundedToSingle) { EXPECT_EQ(bitsOf(initPi()), 0x40490FDBu); }

// Expected singles were derived apart from this code: the same steps evaluated with 60-digit
// arithmetic, each store rounded to 24 bits, nearest-even.
TEST_F(SingleSine, ResultsMatchIndependentlyDerivedSingles) {
    struct Row {
        float Tx, Tn, lower, upper;
        std::uint32_t DDL, DDU, DD;
    };
    const Row rows[] = {
        // The worked example: 6.089978, 0.2711971, 5.818781.
        {30, 10, 15, 28, 0x40C2E119u, 0x3E8ADA58u, 0x40BA3374u},
        // Both thresholds cut the wave.
        {101, 50, 55, 90, 0x41A95E90u, 0x400DFC99u, 0x41979EFDu},
        {95, 48, 55, 90, 0x418D50E0u, 0x3F332418u, 0x4187B7BFu},
        {35, -5, 0, 30, 0x417C2922u, 0x3F42921Bu, 0x41700000u},
        // Lower threshold below the minimum: the mean above it, exactly.
        {100, 60, 55, 90, 0x41C80000u, 0x400B8464u, 0x41B68F74u},
        {50.2f, 30.1f, 0, 1000, 0x4220999Au, 0x00000000u, 0x4220999Au},
        // Minimum equal to the lower threshold (step e), maximum equal to the upper (step f).
        {30, 10, 10, 30, 0x41200000u, 0x00000000u, 0x41200000u},
        // Maximum at or below both thresholds: zero, also when the minimum is above one.
        {54, 45, 55, 90, 0u, 0u, 0u},
        {-5.25f, -20, 0, 1000, 0u, 0u, 0u},
    };
    for (const Row& row : rows) {
        const DegreeDayResult r = computeDegreeDays(row.Tx, row.Tn, row.lower, row.upper);
        SCOPED_TRACE(::testing::Message() << row.Tx << "/" << row.Tn << " thresholds " << row.lower << ", "
                                          << row.upper);
        EXPECT_EQ(bitsOf(r.DDL), row.DDL) << r.DDL;
        EXPECT_EQ(bitsOf(r.DDU), row.DDU) << r.DDU;
        EXPECT_EQ(bitsOf(r.DD), row.DD) << r.DD;
    }
}

TEST_F(SingleSine, EdgeCasesOfTheThresholdSteps) {
    // Tn above the threshold: exactly TAVG - T.
    EXPECT_EQ(computeDegreeDays(30, 20, 10, 1000).DDL, 15.0f);
    // Tx equal to the threshold while Tn lies above another: f wins over e.
    const DegreeDayResult both = computeDegreeDays(40, 30, 30, 40);
    EXPECT_EQ(both.DDL, 5.0f);
    EXPECT_EQ(both.DDU, 0.0f);
    // f gives +0, never -0.
    EXPECT_FALSE(std::signbit(computeDegreeDays(20, 10, 25, 30).DDL));
    // Default thresholds with Tn >= 0: DDU is 0 and DD = DDL = TAVG.
    const DegreeDayResult byDefault = computeDegreeDays(26.5f, 13.25f, 0, 1000);
    EXPECT_EQ(byDefault.DDU, 0.0f);
    EXPECT_EQ(byDefault.DDL, 19.875f);
    EXPECT_EQ(byDefault.DD, 19.875f);
    // A record with Tx < Tn goes through the same steps with a negative range, where the bounds
    // decide: the threshold below both gives the mean's distance, one between them nothing.
    const DegreeDayResult reversed = computeDegreeDays(10, 30, 5, 28);
    EXPECT_EQ(reversed.DDL, 15.0f);
    EXPECT_EQ(reversed.DDU, 0.0f);
    EXPECT_EQ(reversed.DD, 15.0f);
    const DegreeDayResult between = computeDegreeDays(10, 30, 15, 28);
    EXPECT_EQ(between.DDL, 0.0f);
    EXPECT_EQ(between.DDU, 0.0f);
    EXPECT_EQ(between.DD, 0.0f);
}

// A threshold within rounding distance of Tn or of Tx without reaching it: X is stored as
// exactly -1 or 1, X x X = 1 takes the arc tangent's branch, and the area of the wave with that
// angle stands, since neither bound holds. Tn = -1e-7 beside a threshold of 0: TAVG = 15 and
// Range = 30 once stored, so X = -1 and Y = -pi/4. The singles were derived apart from this code,
// the steps evaluated with 60-digit arithmetic and each store rounded to 24 bits.
TEST_F(SingleSine, AThresholdWithinRoundingDistanceOfTnOrTx) {
    const float tiny = 1e-7f;
    struct Row {
        const char* where;
        float Tx, Tn, lower, upper;
        std::uint32_t DDL, DDU, DD;
    };
    const Row rows[] = {
        {"lower beside Tn", 30, -tiny, 0, 1000, 0x416A04DCu, 0x00000000u, 0x416A04DCu},   // 14.626186
        {"lower beside Tx", tiny, -30, 0, 1000, 0xBEBF648Cu, 0x00000000u, 0xBEBF648Cu},   // -0.37381399
        {"upper beside Tn", 30, -tiny, -1000, 0, 0x447DC000u, 0x416A04DCu, 0x447A17EDu},  // 1015, 1000.3738
        {"upper beside Tx", tiny, -30, -1000, 0, 0x44764000u, 0xBEBF648Cu, 0x447657EDu},  // 985, 985.37384
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        const DegreeDayResult r = computeDegreeDays(row.Tx, row.Tn, row.lower, row.upper);
        EXPECT_EQ(bitsOf(r.DDL), row.DDL) << r.DDL;
        EXPECT_EQ(bitsOf(r.DDU), row.DDU) << r.DDU;
        EXPECT_EQ(bitsOf(r.DD), row.DD) << r.DD;
    }
}

// A classic published table of the method in degrees Fahrenheit, lower 55, upper 90.
TEST_F(SingleSine, AgreesWithPublishedTableToTwoDecimals) {
    struct Row {
        float Tx, Tn;
        double DD;
    };
    const Row rows[] = {
        {82, 50, 11.85}, {70, 45, 5.31},  {100, 60, 22.82}, {95, 75, 28.91}, {101, 50, 18.95},
        {95, 48, 16.96}, {110, 96, 35.0}, {80, 60, 15.0},   {54, 45, 0.0},
    };
    for (const Row& row : rows) {
        const double dd = computeDegreeDays(row.Tx, row.Tn, 55, 90).DD;
        EXPECT_EQ(std::round(dd * 100) / 100, row.DD) << row.Tx << "/" << row.Tn << " gives " << dd;
    }
}

// A day with Tx = Tn has no wave to cut: each threshold takes its bounds, with nothing divided.
TEST_F(SingleSine, EqualTemperaturesTakeTheBounds) {
    struct Row {
        float T, lower, upper;
        float DDL, DDU, DD;
    };
    const Row rows[] = {
        {20, 0, 1000, 20, 0, 20},
        // At the lower threshold both bounds hold, and the wave's lying on or below it wins.
        {20, 20, 1000, 0, 0, 0},
        {20, 20, 0, 0, 20, -20},
        {20, 10, 20, 10, 0, 10},
        {-7.5f, -10, 0, 2.5f, 0, 2.5f},
        // The mean's distance from a threshold rounds at its store like any other day's.
        {0.1f, -1000, 1000, 1000.1f, 0, 1000.1f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.T << " thresholds " << row.lower << ", " << row.upper);
        const DegreeDayResult r = computeDegreeDays(row.T, row.T, row.lower, row.upper);
        EXPECT_EQ(bitsOf(r.DDL), bitsOf(row.DDL)) << r.DDL;
        EXPECT_EQ(bitsOf(r.DDU), bitsOf(row.DDU)) << r.DDU;
        EXPECT_EQ(bitsOf(r.DD), bitsOf(row.DD)) << r.DD;
    }
    // The bounds' store still overflows where the mean is too far from the threshold.
    EXPECT_RAISES(6, computeDegreeDays(3e38f, 3e38f, -3e38f, 1000));
}

TEST_F(SingleSine, OverflowAtAStore) {
    // The range does not fit a single.
    EXPECT_RAISES(6, computeDegreeDays(3e38f, -3e38f, 0, 1000));
    // X overflows: a threshold far from a tiny range, also where the bounds decide the result.
    EXPECT_RAISES(6, computeDegreeDays(1e-30f, 0, 1e30f, 1e31f));
    EXPECT_RAISES(6, computeDegreeDays(1e-37f, 0, 0, 1000));
    // Where it fits, the bounds give the result: tiny ranges, and thresholds far from a range
    // of 2^-20.
    EXPECT_EQ(computeDegreeDays(1e-30f, 0, 0, 1000).DD, 5e-31f);
    const DegreeDayResult far = computeDegreeDays(0x1p-20f, 0, -1e30f, 1e30f);
    EXPECT_EQ(far.DDL, 1e30f);
    EXPECT_EQ(far.DDU, 0.0f);
}

TEST(ElementaryFunctions, ArcTangentRuleAndArgumentChecks) {
    // atan(1) = pi/2 - atan(1): pi/2 rounded to 64 bits less atan(1) of the eighths, 0xC90F...35
    // x 2^-64, exactly (the arc tangent of 1/1 is the table's).
    const Extended halfPi = Extended::fromParts(false, -63, 0xc90fdaa22168c235);
    const Extended quarter = Extended::fromParts(false, -64, 0xc90fdaa22168c235);
    EXPECT_TRUE(arcTangent(Extended(1)) == halfPi - quarter);
    EXPECT_TRUE(arcTangent(Extended(-1)) == -arcTangent(Extended(1)));
    EXPECT_NEAR(arcTangent(Extended(3)).toDouble(), std::atan(3.0), 1e-15);
    EXPECT_NEAR(arcTangent(Extended(-0.25)).toDouble(), std::atan(-0.25), 1e-16);
    EXPECT_RAISES(5, arcTangent(Extended(INFINITY)));
    EXPECT_RAISES(5, arcTangent(Extended(NAN)));
    EXPECT_RAISES(5, cosine(Extended(2147483648.0)));
    EXPECT_RAISES(5, cosine(Extended(-INFINITY)));
    // Beyond the angles of a day the argument is reduced by multiples of pi/2.
    for (const double x : {1.7, -2.5, 3.0, 4.71238898038469, 100.0, 12345.678, 2147483647.0}) {
        EXPECT_NEAR(cosine(Extended(x)).toDouble(), std::cos(x), 1e-12) << x;
    }
}

#if SINEDD_HAS_NATIVE_EXTENDED
// The series must agree with the C library's long double functions (an independent
// implementation) to within the rounding of their last steps, over the whole span of angles a
// day can produce, and the arc tangent over both sides of its reduction at 1.
NativeExtended nativeOf(long double x) {
    ExtendedBits bits;
    std::memcpy(&bits.significand, &x, 8);
    std::memcpy(&bits.signAndExponent, reinterpret_cast<const unsigned char*>(&x) + 8, 2);
    return NativeExtended::fromBits(bits);
}

TEST(ElementaryFunctions, AgreeWithTheLibraryToTheLastBits) {
    const auto ulpsApart = [](NativeExtended a, long double b) {
        const long double ulp = std::nextafter(std::fabs(b), static_cast<long double>(INFINITY)) - std::fabs(b);
        return static_cast<double>(std::fabs(a.native() - b) / ulp);
    };
    double worstCosine = 0, worstTangent = 0, worstReduced = 0;
    // Every 997th single from 0 up to pi/2 (rounded up), both signs.
    const std::uint32_t top = std::bit_cast<std::uint32_t>(1.57079637f);
    for (std::uint32_t bits = 0; bits <= top; bits = bits + 997 > top && bits != top ? top : bits + 997) {
        const float y = std::bit_cast<float>(bits);
        worstCosine = std::max(worstCosine, ulpsApart(cosine(NativeExtended(y)), std::cos(static_cast<long double>(y))));
        worstCosine = std::max(worstCosine, ulpsApart(cosine(NativeExtended(-y)), std::cos(-static_cast<long double>(y))));
    }
    for (long double x = 1e-6L; x < 1e6L; x *= 1.0001234L) {
        const NativeExtended ours = nativeOf(x);
        worstTangent = std::max(worstTangent, ulpsApart(arcTangent(ours), std::atan(x)));
        worstTangent = std::max(worstTangent, ulpsApart(arcTangent(-ours), std::atan(-x)));
        // Beyond pi/2 the cosine reduces its argument; away from the zeros of the cosine the
        // result keeps nearly all its bits.
        if (x > 1.6L && x < 1e5L && std::fabs(std::cos(x)) > 0.01L) {
            worstReduced = std::max(worstReduced, ulpsApart(cosine(ours), std::cos(x)));
        }
    }
    EXPECT_LE(worstCosine, 1.0);
    // pi/2 - atan(1/x) above 1 rounds twice more than a direct arc tangent.
    EXPECT_LE(worstTangent, 2.0);
    EXPECT_LE(worstReduced, 64.0);
}
#endif

template <class Real>
std::string outcomeOf(const testing::Day& day) {
    try {
        const DegreeDayResult r = computeDegreeDaysIn<Real>(day.Tx, day.Tn, day.lower, day.upper);
        char text[40];
        std::snprintf(text, sizeof text, "%08x %08x %08x", bitsOf(r.DDL), bitsOf(r.DDU), bitsOf(r.DD));
        return text;
    } catch (const RunError& error) {
        return "error " + std::to_string(error.number);
    }
}

// The days of a fixed stream give the x87's results on every machine: the hash of their values
// (or error numbers) through the software type and through the programs' type is the one the
// x87 gives, and on x86-64 each day is compared as well.
TEST_F(SingleSine, FixedStreamOfDaysGivesTheX87sHash) {
    testing::FixedStream stream(20270201);
    testing::ResultHash soft;
    testing::ResultHash chosen;
    for (int i = 0; i < 100000; ++i) {
        const testing::Day day = testing::dayFrom(stream);
        const std::string result = outcomeOf<SoftExtended>(day);
        soft.add(result);
        chosen.add(outcomeOf<Extended>(day));
#if SINEDD_HAS_NATIVE_EXTENDED
        ASSERT_EQ(result, outcomeOf<NativeExtended>(day)) << std::hexfloat << day.Tx << " " << day.Tn << " thresholds "
                                                          << day.lower << ", " << day.upper;
#endif
    }
    EXPECT_EQ(soft.value, 0xba3366c6de2549b9u) << "the software type's hash: 0x" << std::hex << soft.value;
    EXPECT_EQ(chosen.value, 0xba3366c6de2549b9u) << "the programs' type's hash: 0x" << std::hex << chosen.value;
}

}  // namespace
}  // namespace sinedd
