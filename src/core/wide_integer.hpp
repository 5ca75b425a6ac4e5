// Unsigned integers of 128 bits, and the few operations of 64-bit halves that exact arithmetic
// needs: the full product of two 64-bit integers, a 128-bit number divided by a 64-bit one, the
// integer square root of a 128-bit number.
//
// GCC and Clang have `unsigned __int128` on 64-bit targets; a 32-bit target (i686) has none.
// There `TwoLimbs` stands in, two 64-bit limbs with the same operators. Both forms are always
// compiled, so that a test on a 64-bit host holds the limbs to the compiler's own type;
// `Uint128` is the compiler's where it has one, unless the build asks for the limbs
// (SINEDD_TWO_LIMBS), which a test build does to run everything on them.
#pragma once

#include <bit>
#include <cstdint>

namespace sinedd {

// An unsigned 128-bit integer as a high and a low 64-bit limb, arithmetic modulo 2^128.
struct TwoLimbs {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    constexpr TwoLimbs() = default;
    constexpr TwoLimbs(std::uint64_t value) : low(value) {}  // NOLINT: converts as the built-in type does
    constexpr TwoLimbs(std::uint64_t h, std::uint64_t l) : high(h), low(l) {}
    // Also from the narrower unsigned and signed integers, as the built-in type converts them.
    constexpr TwoLimbs(std::uint32_t value) : low(value) {}  // NOLINT
    constexpr TwoLimbs(int value)  // NOLINT
        : high(value < 0 ? ~std::uint64_t{0} : 0), low(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))) {}

    explicit constexpr operator std::uint64_t() const { return low; }
    explicit constexpr operator std::uint32_t() const { return static_cast<std::uint32_t>(low); }
    explicit constexpr operator bool() const { return (high | low) != 0; }

    friend constexpr bool operator==(TwoLimbs a, TwoLimbs b) { return a.high == b.high && a.low == b.low; }
    friend constexpr bool operator<(TwoLimbs a, TwoLimbs b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }
    friend constexpr bool operator>(TwoLimbs a, TwoLimbs b) { return b < a; }
    friend constexpr bool operator<=(TwoLimbs a, TwoLimbs b) { return !(b < a); }
    friend constexpr bool operator>=(TwoLimbs a, TwoLimbs b) { return !(a < b); }

    friend constexpr TwoLimbs operator+(TwoLimbs a, TwoLimbs b) {
        const std::uint64_t sum = a.low + b.low;
        return {a.high + b.high + (sum < a.low ? 1u : 0u), sum};
    }
    friend constexpr TwoLimbs operator-(TwoLimbs a, TwoLimbs b) {
        return {a.high - b.high - (a.low < b.low ? 1u : 0u), a.low - b.low};
    }
    friend constexpr TwoLimbs operator<<(TwoLimbs a, int n) {
        if (n == 0) return a;
        if (n >= 64) return {a.low << (n - 64), 0};
        return {a.high << n | a.low >> (64 - n), a.low << n};
    }
    friend constexpr TwoLimbs operator>>(TwoLimbs a, int n) {
        if (n == 0) return a;
        if (n >= 64) return {0, a.high >> (n - 64)};
        return {a.high >> n, a.low >> n | a.high << (64 - n)};
    }
    friend constexpr TwoLimbs operator~(TwoLimbs a) { return {~a.high, ~a.low}; }
    friend constexpr TwoLimbs operator&(TwoLimbs a, TwoLimbs b) { return {a.high & b.high, a.low & b.low}; }
    friend constexpr TwoLimbs operator|(TwoLimbs a, TwoLimbs b) { return {a.high | b.high, a.low | b.low}; }
    friend constexpr TwoLimbs operator*(TwoLimbs a, TwoLimbs b);
    friend constexpr TwoLimbs operator/(TwoLimbs a, TwoLimbs b);
    friend constexpr TwoLimbs operator%(TwoLimbs a, TwoLimbs b) { return a - a / b * b; }

    constexpr TwoLimbs& operator++() { return *this = *this + 1u; }
    constexpr TwoLimbs& operator+=(TwoLimbs b) { return *this = *this + b; }
    constexpr TwoLimbs& operator-=(TwoLimbs b) { return *this = *this - b; }
    constexpr TwoLimbs& operator<<=(int n) { return *this = *this << n; }
    constexpr TwoLimbs& operator>>=(int n) { return *this = *this >> n; }
};

// The full product of two 64-bit integers, from their 32-bit halves.
constexpr TwoLimbs multiplyLimbs(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLow = a & 0xFFFFFFFFu;
    const std::uint64_t aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFu;
    const std::uint64_t bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t highHigh = aHigh * bHigh;
    // The middle column, which cannot overflow: each term is below 2^64 - 2^33 + 1 over 2^32.
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
    return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), (middle << 32) | (lowLow & 0xFFFFFFFFu)};
}

constexpr TwoLimbs operator*(TwoLimbs a, TwoLimbs b) {
    TwoLimbs product = multiplyLimbs(a.low, b.low);
    product.high += a.high * b.low + a.low * b.high;
    return product;
}

// (high x 2^64 + low) / divisor for high < divisor, which makes the quotient fit 64 bits, with its
// remainder: long division in 32-bit digits of a divisor shifted until its top bit is set.
constexpr std::uint64_t divideLimbs(std::uint64_t high, std::uint64_t low, std::uint64_t divisor, std::uint64_t& remainder) {
    constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
    const int shift = std::countl_zero(divisor);
    divisor <<= shift;
    if (shift != 0) {
        high = high << shift | low >> (64 - shift);
        low <<= shift;
    }
    const std::uint64_t divisorHigh = divisor >> 32;
    const std::uint64_t divisorLow = divisor & 0xFFFFFFFFu;
    const std::uint64_t lowHigh = low >> 32;
    const std::uint64_t lowLow = low & 0xFFFFFFFFu;

    // One 32-bit digit of the quotient of (top x 2^32 + next) by the divisor, top < divisor: the
    // estimate from the divisor's high digit is at most two too large.
    const auto digit = [&](std::uint64_t top, std::uint64_t next, std::uint64_t& rest) {
        std::uint64_t q = top / divisorHigh;
        std::uint64_t r = top - q * divisorHigh;
        while (q >= kBase || q * divisorLow > (r << 32 | next)) {
            --q;
            r += divisorHigh;
            if (r >= kBase) break;
        }
        rest = (top << 32 | next) - q * divisor;
        return q;
    };
    std::uint64_t rest = 0;
    const std::uint64_t q1 = digit(high, lowHigh, rest);
    const std::uint64_t q0 = digit(rest, lowLow, rest);
    remainder = rest >> shift;
    return q1 << 32 | q0;
}

constexpr TwoLimbs operator/(TwoLimbs a, TwoLimbs b) {
    if (b.high == 0) {
        // Two steps of 128 by 64 bits: the high limb first, then the rest with its remainder.
        std::uint64_t remainder = 0;
        const std::uint64_t high = a.high / b.low;
        const std::uint64_t low = divideLimbs(a.high % b.low, a.low, b.low, remainder);
        return {high, low};
    }
    // A divisor of more than 64 bits leaves a quotient of at most 64 bits: one bit at a time,
    // from the divisor shifted under the dividend's leading bit.
    if (a < b) return {};
    const int shift = std::countl_zero(b.high) - std::countl_zero(a.high);
    TwoLimbs part = b << shift;
    TwoLimbs quotient;
    for (int i = shift; i >= 0; --i) {
        if (a >= part) {
            a = a - part;
            quotient.low |= std::uint64_t{1} << i;
        }
        part = part >> 1;
    }
    return quotient;
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 NativeUint128;
#endif

#if defined(__SIZEOF_INT128__) && !defined(SINEDD_TWO_LIMBS)
// twin: TwoLimbs
using Uint128 = NativeUint128;
#else
using Uint128 = TwoLimbs;
#endif

constexpr std::uint64_t highLimb(Uint128 value) { return static_cast<std::uint64_t>(value >> 64); }
constexpr std::uint64_t lowLimb(Uint128 value) { return static_cast<std::uint64_t>(value); }
constexpr Uint128 fromLimbs(std::uint64_t high, std::uint64_t low) { return Uint128(high) << 64 | Uint128(low); }

// The full product of two 64-bit integers.
constexpr Uint128 multiplyWide(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__) && !defined(SINEDD_TWO_LIMBS)
    return static_cast<Uint128>(a) * b;
#else
    return multiplyLimbs(a, b);
#endif
}

// (high x 2^64 + low) / divisor, for high < divisor: a quotient of 64 bits and its remainder.
constexpr std::uint64_t divideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor, std::uint64_t& remainder) {
#if defined(__SIZEOF_INT128__) && !defined(SINEDD_TWO_LIMBS)
    const Uint128 dividend = fromLimbs(high, low);
    const auto quotient = static_cast<std::uint64_t>(dividend / divisor);
    remainder = low - quotient * divisor;
    return quotient;
#else
    return divideLimbs(high, low, divisor, remainder);
#endif
}

// The bits of a 128-bit number below its leading one, counted from the top: 128 for zero.
constexpr int countLeadingZeros(Uint128 value) {
    const std::uint64_t high = highLimb(value);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(lowLimb(value));
}

// floor(sqrt(value)) of a value of at least 2^126, and what is left above its square: a first
// root from the high limb's, one Newton step on all 128 bits, then the last unit by the square.
constexpr std::uint64_t squareRootWide(Uint128 value, Uint128& remainder) {
    const std::uint64_t high = highLimb(value);
    // The root of the high limb, to the bit: Newton's steps from above, in 64 bits.
    std::uint64_t r = std::uint64_t{1} << ((64 - std::countl_zero(high) + 1) / 2);
    for (;;) {
        const std::uint64_t next = (r + high / r) / 2;
        if (next >= r) break;
        r = next;
    }
    // sqrt(value) lies within a few units of r x 2^32 + (value - r^2 x 2^64) / (r x 2^33); one
    // more step on the whole value brings it to within one.
    Uint128 root = Uint128(r) << 32;
    if (root == 0) root = 1;
    const Uint128 quotient = value / root;
    root = (root + quotient) >> 1;
    // The result is below 2^64, and so below the square root of every 128-bit value.
    if (highLimb(root) != 0) root = ~std::uint64_t{0};
    std::uint64_t result = lowLimb(root);
    while (multiplyWide(result, result) > value) --result;
    while (result != ~std::uint64_t{0} && multiplyWide(result + 1, result + 1) <= value) ++result;
    remainder = value - multiplyWide(result, result);
    return result;
}

}  // namespace sinedd
