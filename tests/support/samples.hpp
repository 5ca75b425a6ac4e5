// Samples of the inputs the programs meet, drawn from a fixed stream (support/fixed_stream): the
// same on every machine, for the tests that hold the arithmetic to the x87's and their full-size
// runs in `make exhaustive`.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "support/fixed_stream.hpp"

namespace sinedd::testing {

// A day from the stream: temperatures in tenths as a weather file has them, thresholds among
// them and on their edges (a threshold one unit of the last place beside Tn or Tx, Tx = Tn, Tx
// below Tn), and values of any size, tiny ranges and single bit patterns at random.
struct Day {
    float Tx, Tn, lower, upper;
};

inline float tenths(FixedStream& stream, int low, int high) {
    const std::uint64_t span = static_cast<std::uint64_t>(high - low);
    return static_cast<float>(low + static_cast<int>(stream.below(span + 1))) / 10.0f;
}

inline Day dayFrom(FixedStream& stream) {
    Day day{};
    const std::uint64_t kind = stream.below(16);
    day.Tn = tenths(stream, -400, 1100);
    day.Tx = day.Tn + tenths(stream, 0, 400);
    day.lower = tenths(stream, -100, 900);
    day.upper = day.lower + tenths(stream, 0, 500);
    if (kind == 10) day.lower = std::nextafter(day.Tn, stream.below(2) == 0 ? -INFINITY : INFINITY);
    if (kind == 11) day.upper = std::nextafter(day.Tx, stream.below(2) == 0 ? -INFINITY : INFINITY);
    if (kind == 12) day.Tx = day.Tn;
    if (kind == 13) std::swap(day.Tx, day.Tn);
    if (kind == 14) {
        const std::uint64_t scale = stream.below(80);
        const float factor = std::ldexp(1.0f, static_cast<int>(scale) - 40);
        day.Tx *= factor;
        day.Tn *= factor;
        day.lower *= factor;
        day.upper *= factor;
    }
    if (kind == 15) {
        float* const values[] = {&day.Tx, &day.Tn, &day.lower, &day.upper};
        for (float* value : values) {
            const auto bits = static_cast<std::uint32_t>(stream.next());
            *value = std::bit_cast<float>((bits & 0x7F7FFFFFu) | (bits & 0x80000000u));
        }
    }
    return day;
}

// A text from the stream: plain decimals of up to 19 digits, digits beyond 19, exponents from
// the tiny to the too large, blanks inside, leading zeros, type marks and the "&" forms.
inline std::string numberText(FixedStream& stream) {
    std::string text;
    const std::uint64_t sign = stream.below(4);
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    const std::uint64_t zeros = stream.below(4) == 0 ? stream.below(30) : 0;
    text.append(static_cast<std::size_t>(zeros), '0');
    const int digits = 1 + static_cast<int>(stream.below(stream.below(4) == 0 ? 30 : 19));
    const int point = static_cast<int>(stream.below(static_cast<std::uint64_t>(digits) + 2)) - 1;
    for (int d = 0; d < digits; ++d) {
        if (d == point) text += '.';
        const std::uint64_t digit = stream.below(10);
        text += static_cast<char>('0' + digit);
        if (stream.below(40) == 0) text += ' ';
    }
    const std::uint64_t form = stream.below(8);
    if (form >= 5) {
        text += form == 5 ? "E" : (form == 6 ? "d-" : "e+");
        const std::uint64_t exponent = stream.below(stream.below(3) == 0 ? 400 : 40);
        text += std::to_string(exponent);
    }
    const std::uint64_t mark = stream.below(16);
    if (mark < 4) text += "%&@!"[mark];
    if (stream.below(64) == 0) {
        text = "&H";
        const std::uint64_t value = stream.next() >> stream.below(64);
        char hex[20];
        std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(value));
        text += hex;
    }
    return text;
}

}  // namespace sinedd::testing
