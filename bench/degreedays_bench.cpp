#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/extended.hpp"
#include "degreedays/single_sine.hpp"
#include "files/text_to_number.hpp"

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

// The day as the programs compute it (on `Extended`), and on each implementation of the
// arithmetic between stores: the software type's nanoseconds a day against the x87's.
template <class Real>
void BM_ComputeDegreeDaysIn(benchmark::State& state) {
    const auto year = days();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [tx, tn] = year[i];
        benchmark::DoNotOptimize(sinedd::computeDegreeDaysIn<Real>(tx, tn, 50.0f, 70.0f));
        if (++i == year.size()) i = 0;
    }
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
BENCHMARK(BM_ComputeDegreeDaysIn<sinedd::SoftExtended>)->Name("BM_ComputeDegreeDays/software");
#if SINEDD_HAS_NATIVE_EXTENDED
BENCHMARK(BM_ComputeDegreeDaysIn<sinedd::NativeExtended>)->Name("BM_ComputeDegreeDays/x87");
#endif

// A temperature's text through the number rule, as the text cache converts one it has not met.
template <class Real>
void BM_TextToNumberIn(benchmark::State& state) {
    std::vector<std::string> texts;
    for (int tenths = -300; tenths < 1100; tenths += 7) texts.push_back(std::to_string(tenths / 10) + "." + std::to_string(tenths % 10 < 0 ? -(tenths % 10) : tenths % 10));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sinedd::textToNumberIn<Real>(texts[i]));
        if (++i == texts.size()) i = 0;
    }
}
BENCHMARK(BM_TextToNumberIn<sinedd::SoftExtended>)->Name("BM_TextToNumber/software");
#if SINEDD_HAS_NATIVE_EXTENDED
BENCHMARK(BM_TextToNumberIn<sinedd::NativeExtended>)->Name("BM_TextToNumber/x87");
#endif

}  // namespace
