/*
 * Holds tryDegreeDays to computeDegreeDays: days the latter refuses must come back as false, and
 * days that pass cannotFail must give the same bits from both. Hand-picked refused days serve the
 * first test and are mixed into the last, where one single-threaded pass sets the baseline that
 * eight concurrent passes must match. In between, generated days are filtered through cannotFail
 * before the two calculations are compared.
 */
#include "degreedays/try_degree_days.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "core/errors.hpp"

namespace sinedd {
namespace {

// Comparing bits is stricter than comparing floats: 0 and -0 differ here, and a not-a-number
// equals itself when its bits agree.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// Rows are filled by position, so reordering these fields would silently change every day below.
struct Day {
    float Tx, Tn, lower, upper;
};

// Days computeDegreeDays refuses: a range beyond the single range, an infinite or not-a-number
// operand, a threshold whose distance to the mean overflows.
const Day kRefused[] = {
    {3e38f, -3e38f, 0, 1000},
    {std::numeric_limits<float>::infinity(), 0, 0, 1000},
    {std::nanf(""), 10, 0, 1000},
    {3.4e38f, 3.3e38f, -3.4e38f, 1000},
};

TEST(TryDegreeDays, ARefusedDayGivesFalseLeavesTheResultAndNoErrorNumber) {
    // The first row's range is 3e38 + 3e38 = 6e38, past the largest single of about 3.4e38. The
    // last row's range is only 1e37, but its mean of 3.35e38 lies 6.75e38 above the lower
    // threshold.
    for (const Day& day : kRefused) {
        SCOPED_TRACE(::testing::Message() << day.Tx << "/" << day.Tn << " " << day.lower << ", " << day.upper);
        DegreeDayResult result{1, 2, 3};
        EXPECT_FALSE(tryDegreeDays(day.Tx, day.Tn, day.lower, day.upper, result));
        EXPECT_EQ(result.DDL, 1.0f);
        EXPECT_EQ(result.DD, 3.0f);
        EXPECT_EQ(currentErrorNumber(), 0);
    }
}

// Where it cannot fail it gives what the calculation gives, on the edges of that claim: operands
// just under the moderate bound, ranges at the narrowest allowed, maxima below their minima.
TEST(TryDegreeDays, WhatCannotFailIsComputedAsTheCalculationComputesIt) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sign(-1, 1);
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        const float big = 0x1p50f * 0.999f;
        Day day{};
        switch (i % 4) {
        case 0: day = {big * sign(random), big * sign(random), big * sign(random), big * sign(random)}; break;
        case 1: {
            const float Tn = 40 * sign(random);
            // Near 40 neighbouring singles are 2^-18 apart, so the added 1 to 7 steps of 2^-20
            // round to a multiple of that, possibly zero. The threshold's offset likewise vanishes
            // once Tn is 2 or more in size.
            day = {Tn + 0x1p-20f * static_cast<float>(1 + i % 7), Tn, Tn + 1e-7f * sign(random), 1000};
            break;
        }
        case 2: day = {10 * sign(random), 30 + 10 * sign(random), 15, 28}; break;
        default: day = {50 * sign(random), 50 * sign(random), 50 * sign(random), 50 * sign(random)}; break;
        }
        if (!cannotFail(day.Tx, day.Tn, day.lower, day.upper)) continue;
        ++checked;
        DegreeDayResult expected{};
        try {
            expected = computeDegreeDays(day.Tx, day.Tn, day.lower, day.upper);
        } catch (const RunError& error) {
            FAIL() << "error " << error.number << " on a day that cannot fail: " << day.Tx << "/" << day.Tn << " "
                   << day.lower << ", " << day.upper;
        }
        DegreeDayResult got{};
        ASSERT_TRUE(tryDegreeDays(day.Tx, day.Tn, day.lower, day.upper, got));
        EXPECT_EQ(bitsOf(got.DDL), bitsOf(expected.DDL));
        EXPECT_EQ(bitsOf(got.DDU), bitsOf(expected.DDU));
        EXPECT_EQ(bitsOf(got.DD), bitsOf(expected.DD));
    }
    // Each of the four kinds supplies 5000 days, so passing 15000 proves that none was filtered
    // out entirely.
    EXPECT_GT(checked, 15000);
}

// Threads that meet refused days among ordinary ones, all at once, each get every day right.
TEST(TryDegreeDays, ThreadsMeetingRefusedDaysAtOnceGetEveryDayRight) {
    std::vector<Day> days;
    for (int i = 0; i < 4000; ++i) {
        if (i % 3 == 0) {
            // Multiples of 3 taken modulo the 4 rows visit 0, 3, 2, 1, so every refused day
            // occurs; a table of 3 or 6 rows would not be covered.
            days.push_back(kRefused[static_cast<std::size_t>(i) % std::size(kRefused)]);
        } else {
            days.push_back({20.0f + static_cast<float>(i % 17), 5.0f + static_cast<float>(i % 11), 10, 30});
        }
    }
    std::vector<DegreeDayResult> expected(days.size());
    std::vector<char> expectedOk(days.size());
    for (std::size_t i = 0; i < days.size(); ++i) {
        expectedOk[i] = tryDegreeDays(days[i].Tx, days[i].Tn, days[i].lower, days[i].upper, expected[i]);
    }
    constexpr int kThreads = 8;
    // Rows are sized before any thread starts and each thread writes only its own, so no lock is
    // needed.
    std::vector<std::vector<DegreeDayResult>> got(kThreads, std::vector<DegreeDayResult>(days.size()));
    std::vector<std::vector<char>> ok(kThreads, std::vector<char>(days.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < days.size(); ++i) {
                const Day& d = days[i];
                ok[t][i] = tryDegreeDays(d.Tx, d.Tn, d.lower, d.upper, got[t][i]);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (std::size_t i = 0; i < days.size(); ++i) {
            ASSERT_EQ(ok[t][i], expectedOk[i]) << "thread " << t << " day " << i;
            // A refused day leaves its result untouched, so only accepted days have a value to
            // compare.
            if (ok[t][i]) {
                ASSERT_EQ(bitsOf(got[t][i].DD), bitsOf(expected[i].DD)) << "thread " << t << " day " << i;
            }
        }
    }
    EXPECT_EQ(currentErrorNumber(), 0);
}

}  // namespace
}  // namespace sinedd
