#include "degreedays/fast_single_sine.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "degreedays/try_degree_days.hpp"

namespace sinedd {
namespace {

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

struct Day {
    float Tx, Tn, lower, upper;
};

// The fast path against its twin, day by day: the same answer, the same bits.
::testing::AssertionResult sameAsTheTwin(const Day& d) {
    DegreeDayResult fast{-1, -1, -1}, twin{-1, -1, -1};
    const bool fastOk = fastDegreeDays(d.Tx, d.Tn, d.lower, d.upper, fast);
    const bool twinOk = tryDegreeDays(d.Tx, d.Tn, d.lower, d.upper, twin);
    if (fastOk == twinOk && bitsOf(fast.DDL) == bitsOf(twin.DDL) && bitsOf(fast.DDU) == bitsOf(twin.DDU) &&
        bitsOf(fast.DD) == bitsOf(twin.DD)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << std::hexfloat << "Tx " << d.Tx << " Tn " << d.Tn << " thresholds "
                                         << d.lower << ", " << d.upper << ": fast " << fast.DDL << " " << fast.DDU
                                         << " " << fast.DD << ", twin " << twin.DDL << " " << twin.DDU << " "
                                         << twin.DD;
}

float step(float value, int ulps) {
    const float toward = ulps > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    for (int i = 0; i < std::abs(ulps); ++i) value = std::nextafter(value, toward);
    return value;
}

// Weather of every climate, in Celsius and Fahrenheit, with the thresholds growers use.
TEST(FastSingleSine, WeatherDaysAreTheTwinsDays) {
    std::mt19937 random(32);
    std::normal_distribution<float> mean(15, 20);
    std::uniform_real_distribution<float> spread(0, 15);
    const float thresholds[][2] = {{10, 30}, {50, 86}, {0, 1000}, {5.5f, 27.25f}, {-2, 12}};
    for (int i = 0; i < 400000; ++i) {
        const float m = mean(random), s = spread(random);
        // Readings to a tenth, as stations write them, and raw singles, as grids store them.
        float Tx = m + s, Tn = m - s;
        if (i % 2 == 0) {
            Tx = std::round(Tx * 10) / 10;
            Tn = std::round(Tn * 10) / 10;
        }
        const auto& t = thresholds[i % 5];
        ASSERT_TRUE(sameAsTheTwin({Tx, Tn, t[0], t[1]}));
    }
}

// Where the double steps come nearest their bounds: thresholds on and next to the minimum, the
// maximum and the mean (X at +-1 and near 0, angles near +-pi/2 and 0), maxima below minima,
// ranges at the narrowest of the moderate ones, magnitudes at the moderate bound, tiny values.
TEST(FastSingleSine, TheEdgesOfTheDoubleStepsAreTheTwinsDays) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-60, 60);
    std::vector<Day> days;
    for (int i = 0; i < 20000; ++i) {
        const float Tx = any(random), Tn = any(random);
        const float TAVG = (Tx + Tn) / 2;
        for (const float at : {Tx, Tn, TAVG}) {
            for (int ulps = -3; ulps <= 3; ++ulps) days.push_back({Tx, Tn, step(at, ulps), step(at, -ulps) + 1});
        }
    }
    for (int k = 0; k < 2000; ++k) {
        const float Tn = any(random);
        const float narrow = 0x1p-20f * static_cast<float>(1 + k % 9);
        days.push_back({Tn + narrow, Tn, Tn + narrow / 3, Tn + narrow * 2 / 3});
        const float big = 0x1p49f * (k % 2 ? 1 : -1);
        days.push_back({big + any(random) * 0x1p30f, big - std::fabs(any(random)) * 0x1p30f, big, big + 0x1p40f});
        days.push_back({1e-30f * static_cast<float>(k), -1e-30f * static_cast<float>(k), 0, 1e-31f});
        days.push_back({20.0f, 20.0f, any(random), 20.0f});
    }
    for (const Day& day : days) ASSERT_TRUE(sameAsTheTwin(day));
}

TEST(FastSingleSine, WhatTheTwinRefusesItRefuses) {
    const Day refused[] = {
        {3e38f, -3e38f, 0, 1000},
        {std::numeric_limits<float>::infinity(), 0, 0, 1000},
        {std::nanf(""), 10, 0, 1000},
        {3.4e38f, 3.3e38f, -3.4e38f, 1000},
    };
    for (const Day& day : refused) {
        DegreeDayResult result{};
        EXPECT_FALSE(fastDegreeDays(day.Tx, day.Tn, day.lower, day.upper, result));
    }
    // The worked example, to the bit.
    DegreeDayResult r{};
    ASSERT_TRUE(fastDegreeDays(30, 10, 15, 28, r));
    EXPECT_EQ(bitsOf(r.DDL), 0x40C2E119u);
    EXPECT_EQ(bitsOf(r.DDU), 0x3E8ADA58u);
    EXPECT_EQ(bitsOf(r.DD), 0x40BA3374u);
}

}  // namespace
}  // namespace sinedd
