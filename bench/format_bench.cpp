// The text of the numbers of a day line: five singles through "####.#", the day of year
// through "####", and the plain text of the title line's numbers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "output/field_format.hpp"
#include "files/text_to_number.hpp"

namespace {

// Temperatures and degree-days from -40 to 120 with one decimal, stored as singles the way
// the run stores what it reads.
std::vector<float> dayValues() {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> tenths(-400, 1200);
    std::vector<float> values(4096);
    for (float& value : values) {
        value = sinedd::storeSingle(static_cast<double>(tenths(random)) / 10.0);
    }
    return values;
}

void formatOneDecimal(benchmark::State& state) {
    const std::vector<float> values = dayValues();
    const sinedd::NumericField field{4, 1, true};
    std::string out;
    out.reserve(64);
    std::size_t i = 0;
    for (auto _ : state) {
        out.clear();
        sinedd::formatNumberField(out, field, values[i++ & 4095]);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(formatOneDecimal);

void formatDayOfYear(benchmark::State& state) {
    const sinedd::NumericField field{4, 0, false};
    std::string out;
    out.reserve(64);
    std::int16_t day = 1;
    for (auto _ : state) {
        out.clear();
        sinedd::formatNumberField(out, field, day);
        benchmark::DoNotOptimize(out.data());
        day = static_cast<std::int16_t>(day == 366 ? 1 : day + 1);
    }
}
BENCHMARK(formatDayOfYear);

void plainText(benchmark::State& state) {
    const std::vector<float> values = dayValues();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sinedd::numberToText(values[i++ & 4095]));
    }
}
BENCHMARK(plainText);

void readDayField(benchmark::State& state) {
    const std::vector<float> values = dayValues();
    std::vector<std::string> texts;
    for (float value : values) {
        std::string text;
        sinedd::formatNumberField(text, sinedd::NumericField{4, 1, true}, value);
        texts.push_back(text);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sinedd::textToNumber(texts[i++ & 4095]));
    }
}
BENCHMARK(readDayField);

}  // namespace
