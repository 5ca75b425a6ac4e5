#include "degreedays/single_sine.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <algorithm>
#include <cstdint>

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
    const long double quarter = 0.785398163397448309615660845819875721L;
    EXPECT_EQ(arcTangent(1.0L), 1.570796326794896619231321691639751442L - quarter);
    EXPECT_EQ(arcTangent(-1.0L), -arcTangent(1.0L));
    EXPECT_NEAR(static_cast<double>(arcTangent(3.0L)), std::atan(3.0), 1e-15);
    EXPECT_NEAR(static_cast<double>(arcTangent(-0.25L)), std::atan(-0.25), 1e-16);
    EXPECT_RAISES(5, arcTangent(INFINITY));
    EXPECT_RAISES(5, arcTangent(NAN));
    EXPECT_RAISES(5, cosine(2147483648.0L));
    // The largest argument taken: the library's reduction, to its own precision.
    EXPECT_NEAR(static_cast<double>(cosine(2147483647.0L)), std::cos(2147483647.0), 1e-9);
}

// The series must agree with the C library's long double functions (an independent
// implementation) to within the rounding of their last steps, over the whole span of angles a
// day can produce, and the arc tangent over both sides of its reduction at 1.
TEST(ElementaryFunctions, AgreeWithTheLibraryToTheLastBits) {
    const auto ulpsApart = [](long double a, long double b) {
        const long double ulp = std::nextafter(std::fabs(b), static_cast<long double>(INFINITY)) - std::fabs(b);
        return static_cast<double>(std::fabs(a - b) / ulp);
    };
    double worstCosine = 0, worstTangent = 0;
    // Every 997th single from 0 up to pi/2 (rounded up), both signs.
    const std::uint32_t top = std::bit_cast<std::uint32_t>(1.57079637f);
    for (std::uint32_t bits = 0; bits <= top; bits = bits + 997 > top && bits != top ? top : bits + 997) {
        const float y = std::bit_cast<float>(bits);
        worstCosine = std::max(worstCosine, ulpsApart(cosine(y), std::cos(static_cast<long double>(y))));
        worstCosine = std::max(worstCosine, ulpsApart(cosine(-y), std::cos(-static_cast<long double>(y))));
    }
    for (long double x = 1e-6L; x < 1e6L; x *= 1.0001234L) {
        worstTangent = std::max(worstTangent, ulpsApart(arcTangent(x), std::atan(x)));
        worstTangent = std::max(worstTangent, ulpsApart(arcTangent(-x), std::atan(-x)));
    }
    EXPECT_LE(worstCosine, 1.0);
    // pi/2 - atan(1/x) above 1 rounds twice more than a direct arc tangent.
    EXPECT_LE(worstTangent, 2.0);
}

}  // namespace
}  // namespace sinedd
