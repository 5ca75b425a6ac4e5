// Streams of test inputs that are the same on every machine and from every compiler, and a hash
// of results that is too: a test that hashes what the arithmetic gives on a stream can hold a
// machine without an x87 to the hash that the x87 gives.
//
// Each value is drawn in a statement of its own: the order in which a compiler evaluates the
// arguments of one call is its own, and two draws in one call would differ between compilers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/extended.hpp"

namespace sinedd::testing {

// splitmix64: every 64-bit word from a seed, on every machine.
struct FixedStream {
    std::uint64_t state;
    explicit FixedStream(std::uint64_t seed) : state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1.
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// FNV-1a over each value's bytes, lowest first, whatever the machine's byte order.
struct ResultHash {
    std::uint64_t value = 0xCBF29CE484222325ull;
    void add(std::uint64_t word, int bytes = 8) {
        for (int i = 0; i < bytes; ++i) {
            value ^= (word >> (8 * i)) & 0xFFu;
            value *= 0x100000001B3ull;
        }
    }
    void add(float single) {
        std::uint32_t bits;
        std::memcpy(&bits, &single, sizeof bits);
        add(bits, 4);
    }
    void add(double real) {
        std::uint64_t bits;
        std::memcpy(&bits, &real, sizeof bits);
        add(bits);
    }
    void add(ExtendedBits bits) {
        add(bits.significand);
        add(bits.signAndExponent, 2);
    }
    void add(std::string_view text) {
        add(text.size(), 4);
        for (const char c : text) add(static_cast<unsigned char>(c), 1);
    }
};

// An operand of the extended format from the stream: the values the arithmetic meets and its
// edges. Mostly normal values of moderate exponents; then any exponent, the edges of the range,
// denormals, zeros and infinities; significands at random or made to give ties, sticky bits and
// cancellation (runs of ones or zeros below a few random bits). NaNs only when asked for.
inline ExtendedBits extendedOperand(FixedStream& stream, bool withNaNs = false) {
    const std::uint64_t kind = stream.below(32);
    const std::uint64_t sign = stream.below(2);
    std::uint64_t significand = stream.next();
    const std::uint64_t pattern = stream.below(4);
    if (pattern == 1) {
        const std::uint64_t keep = stream.below(64);
        significand = keep == 0 ? 0 : significand & ~(~std::uint64_t{0} >> keep);  // zeros below
    } else if (pattern == 2) {
        const std::uint64_t keep = stream.below(64);
        significand = keep == 0 ? ~std::uint64_t{0} : significand | (~std::uint64_t{0} >> keep);  // ones below
    }
    std::uint64_t exponent = 0;
    if (kind < 20) {
        const std::uint64_t spread = stream.below(140);
        exponent = 16383 + spread - 70;
    } else if (kind < 24) {
        exponent = 1 + stream.below(0x7FFE);
    } else if (kind < 27) {
        const std::uint64_t near = stream.below(70);
        const std::uint64_t top = stream.below(2);
        exponent = top != 0 ? 0x7FFE - near : 1 + near;
    } else if (kind < 29) {
        // A denormal: no integer bit, the exponent's field 0.
        return {significand >> 1, static_cast<std::uint16_t>(sign << 15)};
    } else if (kind < 30) {
        return {0, static_cast<std::uint16_t>(sign << 15)};
    } else if (kind < 31 || !withNaNs) {
        return {std::uint64_t{1} << 63, static_cast<std::uint16_t>(sign << 15 | 0x7FFF)};
    } else {
        // A quiet NaN of any payload.
        return {significand | std::uint64_t{3} << 62, static_cast<std::uint16_t>(sign << 15 | 0x7FFF)};
    }
    return {significand | std::uint64_t{1} << 63, static_cast<std::uint16_t>(sign << 15 | exponent)};
}

// A second operand near the first, so that sums cancel and round at every distance: the same or
// a nearby exponent, the significand shared above a random bit.
inline ExtendedBits nearbyOperand(FixedStream& stream, ExtendedBits first) {
    ExtendedBits other = extendedOperand(stream);
    const std::uint64_t how = stream.below(4);
    const int exponent = first.signAndExponent & 0x7FFF;
    if (how == 0 || exponent == 0 || exponent == 0x7FFF) return other;
    const std::uint64_t distance = stream.below(70);
    const std::uint64_t shared = stream.below(64);
    const std::uint64_t sign = stream.below(2);
    const int moved = exponent - static_cast<int>(distance);
    if (moved < 1) return other;
    const std::uint64_t mask = shared == 0 ? 0 : ~(~std::uint64_t{0} >> shared);
    other.significand = ((first.significand & mask) | (other.significand & ~mask)) | std::uint64_t{1} << 63;
    other.signAndExponent = static_cast<std::uint16_t>(sign << 15 | static_cast<std::uint64_t>(moved));
    return other;
}

}  // namespace sinedd::testing
