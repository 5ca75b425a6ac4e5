#include <benchmark/benchmark.h>

#include <vector>

#include "degreedays/single_sine.hpp"

namespace {

// A year of realistic days: both thresholds cut the wave on most of them.
std::vector<std::pair<float, float>> days() {
    std::vector<std::pair<float, float>> out;
    for (int d = 0; d < 365; ++d) {
        const float mean = 60.0f + static_cast<float>((d * 37) % 41) - 20.0f;
        out.emplace_back(mean + 9.5f, mean - 8.5f);
    }
    return out;
}

void BM_ComputeDegreeDays(benchmark::State& state) {
    const auto year = days();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [tx, tn] = year[i];
        benchmark::DoNotOptimize(sinedd::computeDegreeDays(tx, tn, 50.0f, 70.0f));
        if (++i == year.size()) i = 0;
    }
}
BENCHMARK(BM_ComputeDegreeDays);

}  // namespace
