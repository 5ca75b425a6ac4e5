#include "batch_single_sine.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "degreedays/try_degree_days.hpp"

namespace sinedd::grid {
namespace {

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

struct Days {
    std::vector<float> Tx, Tn, lower, upper;

    void add(float x, float n, float l, float u) {
        Tx.push_back(x);
        Tn.push_back(n);
        lower.push_back(l);
        upper.push_back(u);
    }
};

float step(float value, int ulps) {
    const float toward = ulps > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    for (int i = 0; i < std::abs(ulps); ++i) value = std::nextafter(value, toward);
    return value;
}

// The days at once, in each width of vector this processor has, against tryDegreeDays day by
// day: the same answer, the same bits. Taken whole and from every offset of a vector, so that
// each day meets every lane, neighbours of every kind, and the end of the run.
void expectTheTwinsDays(const Days& days) {
    const std::size_t count = days.Tx.size();
    const std::size_t widths[] = {1, 4, 16};
    for (const std::size_t lanes : widths) {
        const SingleSineDays inLanes = singleSineDaysOfLanes(lanes);
        if (inLanes == nullptr) continue;
        for (std::size_t from = 0; from < lanes && from < count; ++from) {
            const std::size_t n = count - from;
            std::vector<DegreeDayResult> out(n, DegreeDayResult{-1, -1, -1});
            std::vector<char> ok(n, 2);
            inLanes(n, days.Tx.data() + from, days.Tn.data() + from, days.lower.data() + from, days.upper.data() + from,
                    out.data(), reinterpret_cast<bool*>(ok.data()));
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t d = from + i;
                DegreeDayResult twin{-1, -1, -1};
                const bool twinOk = tryDegreeDays(days.Tx[d], days.Tn[d], days.lower[d], days.upper[d], twin);
                ASSERT_EQ(ok[i] != 0, twinOk) << lanes << " lanes, day " << d;
                if (!twinOk) continue;
                ASSERT_TRUE(bitsOf(out[i].DDL) == bitsOf(twin.DDL) && bitsOf(out[i].DDU) == bitsOf(twin.DDU) &&
                            bitsOf(out[i].DD) == bitsOf(twin.DD))
                    << std::hexfloat << lanes << " lanes: Tx " << days.Tx[d] << " Tn " << days.Tn[d] << " thresholds "
                    << days.lower[d] << ", " << days.upper[d] << ": days " << out[i].DDL << " " << out[i].DDU << " "
                    << out[i].DD << ", twin " << twin.DDL << " " << twin.DDU << " " << twin.DD;
            }
        }
    }
}

TEST(SingleSineDays, WeatherDaysAreTheTwinsDays) {
    std::mt19937 random(34);
    std::normal_distribution<float> mean(15, 20);
    std::uniform_real_distribution<float> spread(0, 15);
    const float thresholds[][2] = {{10, 30}, {50, 86}, {0, 1000}, {5.5f, 27.25f}, {-2, 12}};
    Days days;
    for (int i = 0; i < 200001; ++i) {
        const float m = mean(random), s = spread(random);
        float Tx = m + s, Tn = m - s;
        if (i % 2 == 0) {
            Tx = std::round(Tx * 10) / 10;
            Tn = std::round(Tn * 10) / 10;
        }
        const auto& t = thresholds[(i / 7) % 5];
        days.add(Tx, Tn, t[0], t[1]);
    }
    expectTheTwinsDays(days);
    // The widest vectors the processor has are those the loops take.
#if defined(__x86_64__)
    const std::size_t lanes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                                      __builtin_cpu_supports("avx512vl")
                                  ? 16
                                  : __builtin_cpu_supports("avx2") ? 4 : 1;
#else
    const std::size_t lanes = 1;
#endif
    EXPECT_EQ(singleSineLanes(), lanes);
}

// Where the double steps come nearest their bounds, as for fastDegreeDays: thresholds on and
// next to the minimum, the maximum and the mean, maxima below minima, the narrowest moderate
// ranges, magnitudes at the moderate bound, tiny values, days without a range; and the days
// the arithmetic refuses, among the others.
TEST(SingleSineDays, TheEdgesAreTheTwinsDays) {
    std::mt19937 random(8);
    std::uniform_real_distribution<float> any(-60, 60);
    Days days;
    for (int i = 0; i < 10000; ++i) {
        const float Tx = any(random), Tn = any(random);
        const float TAVG = (Tx + Tn) / 2;
        for (const float at : {Tx, Tn, TAVG}) {
            for (int ulps = -3; ulps <= 3; ++ulps) days.add(Tx, Tn, step(at, ulps), step(at, -ulps) + 1);
        }
    }
    const float infinity = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 2000; ++k) {
        const float Tn = any(random);
        const float narrow = 0x1p-20f * static_cast<float>(1 + k % 9);
        days.add(Tn + narrow, Tn, Tn + narrow / 3, Tn + narrow * 2 / 3);
        days.add(Tn + 0x1p-21f, Tn, Tn, Tn + 1);
        const float big = 0x1p49f * (k % 2 ? 1 : -1);
        days.add(big + any(random) * 0x1p30f, big - std::fabs(any(random)) * 0x1p30f, big, big + 0x1p40f);
        days.add(0x1p50f, 0, 10, 30);
        days.add(1e-30f * static_cast<float>(k), -1e-30f * static_cast<float>(k), 0, 1e-31f);
        days.add(-0.0f, 0.0f, 0.0f, -0.0f);
        days.add(20.0f, 20.0f, any(random), 20.0f);
        days.add(3e38f, -3e38f, 0, 1000);
        days.add(k % 3 ? infinity : -infinity, 0, 0, 1000);
        days.add(std::nanf(""), 10, 0, 1000);
    }
    expectTheTwinsDays(days);
}

TEST(SingleSineDays, OneByOneIsTheTwinToo) {
    const float Tx[] = {30, 20, 3e38f}, Tn[] = {10, 20, -3e38f}, lower[] = {15, 10, 0}, upper[] = {28, 30, 1000};
    DegreeDayResult out[3];
    bool ok[3];
    singleSineDaysOneByOne(3, Tx, Tn, lower, upper, out, ok);
    // The worked example, to the bit; a day without a range; a day beyond the single range.
    ASSERT_TRUE(ok[0] && ok[1] && !ok[2]);
    EXPECT_EQ(bitsOf(out[0].DDL), 0x40C2E119u);
    EXPECT_EQ(bitsOf(out[0].DDU), 0x3E8ADA58u);
    EXPECT_EQ(bitsOf(out[0].DD), 0x40BA3374u);
    EXPECT_EQ(out[1].DDL, 10.0f);
    EXPECT_EQ(out[1].DD, 10.0f);
}

}  // namespace
}  // namespace sinedd::grid
