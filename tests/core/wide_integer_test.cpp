/*
 * Checks 128-bit arithmetic built from two 64-bit limbs, using repeatable streams of words and
 * chosen edge values. Division and square root are proved by multiplying back, so they need no
 * second implementation to compare with. Where the compiler has its own 128-bit integer, the
 * operators are compared with it directly.
 */
#include "core/wide_integer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/fixed_stream.hpp"

namespace sinedd {
namespace {

using testing::FixedStream;

// The colon keeps the limbs apart, so equal strings mean equal values and a failure prints both
// limbs.
std::string shown(TwoLimbs value) { return std::to_string(value.high) + ":" + std::to_string(value.low); }

// A 64-bit word from the stream, often with runs of zeros or ones at either end, where carries
// and borrows run furthest.
std::uint64_t word(FixedStream& stream) {
    // The three draws are made whatever the shape, so each word uses the same calls on the stream.
    const std::uint64_t bits = stream.next();
    const std::uint64_t shape = stream.below(6);
    const std::uint64_t cut = stream.below(64);
    switch (shape) {
        case 0: return bits >> cut;
        case 1: return bits << cut;
        // The shift binds tighter than the or, so this sets the low 64 - cut bits: a cut of 60
        // sets the lowest four.
        case 2: return bits | ~std::uint64_t{0} >> cut;
        case 3: return ~std::uint64_t{0};
        default: return bits;
    }
}

// The quotient and remainder of (high x 2^64 + low) by a divisor above high put it back together.
TEST(WideInteger, LimbDivisionPutsTheDividendBackTogether) {
    FixedStream stream(20270101);
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t divisor = word(stream);
        if (divisor == 0) divisor = 1;
        // The remainder keeps high below the divisor, without which the quotient would not fit in
        // 64 bits. A divisor of 1 makes high 0.
        const std::uint64_t high = word(stream) % divisor;
        const std::uint64_t low = word(stream);
        std::uint64_t remainder = 0;
        const std::uint64_t quotient = divideLimbs(high, low, divisor, remainder);
        // Together with the product below, this bound allows only one quotient and remainder.
        ASSERT_LT(remainder, divisor);
        const TwoLimbs back = multiplyLimbs(quotient, divisor) + TwoLimbs{remainder};
        ASSERT_EQ(shown(back), shown(TwoLimbs{high, low})) << high << ":" << low << " / " << divisor;
        std::uint64_t wideRemainder = 0;
        ASSERT_EQ(divideWide(high, low, divisor, wideRemainder), quotient);
        ASSERT_EQ(wideRemainder, remainder);
    }
}

// The root of a number of at least 2^126 is the largest whose square does not pass it.
TEST(WideInteger, SquareRootIsTheLargestWhoseSquareFits) {
    FixedStream stream(20270102);
    const Uint128 edges[] = {Uint128(1u) << 126, (Uint128(1u) << 126) + 1u, ~Uint128(0u), ~Uint128(0u) - 1u,
                             multiplyWide(~std::uint64_t{0}, ~std::uint64_t{0}),
                             multiplyWide(~std::uint64_t{0}, ~std::uint64_t{0}) - 1u,
                             multiplyWide(std::uint64_t{1} << 63, std::uint64_t{1} << 63) + (Uint128(1u) << 64)};
    // A failed ASSERT leaves only this lambda, so the loops go on to the next value.
    const auto check = [](Uint128 value) {
        Uint128 remainder = 0u;
        const std::uint64_t root = squareRootWide(value, remainder);
        const Uint128 square = multiplyWide(root, root);
        ASSERT_TRUE(square <= value) << highLimb(value) << ":" << lowLimb(value);
        ASSERT_TRUE(remainder == value - square);
        // For the largest root, root + 1 would wrap to 0 and the comparison would fail, so it is
        // skipped.
        if (root != ~std::uint64_t{0}) {
            ASSERT_TRUE(multiplyWide(root + 1, root + 1) > value) << highLimb(value) << ":" << lowLimb(value);
        }
    };
    for (const Uint128 edge : edges) check(edge);
    for (int i = 0; i < 200000; ++i) {
        // Setting bit 62 of the high limb makes the value at least 2^126, the least the root is
        // tested for.
        const std::uint64_t high = word(stream) | std::uint64_t{1} << 62;
        const std::uint64_t low = word(stream);
        check(fromLimbs(high, low));
        // Squares and their neighbours, where the last unit is decided.
        const std::uint64_t root = word(stream) | std::uint64_t{1} << 63;
        check(multiplyWide(root, root));
        check(multiplyWide(root, root) - 1u);
        // This is (root + 1)^2 - 1, the last value that still has this root. Its remainder, 2 x
        // root, needs 65 bits.
        check(multiplyWide(root, root) + 2u * Uint128(root));
    }
}

#if defined(__SIZEOF_INT128__)
// Every operator of the two limbs gives what the compiler's 128-bit integer gives.
TEST(WideInteger, TwoLimbsAreTheCompilersOwn) {
    const auto limbs = [](NativeUint128 v) { return TwoLimbs{static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v)}; };
    FixedStream stream(20270103);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t aHigh = word(stream);
        const std::uint64_t aLow = word(stream);
        // Shape 0 gives a divisor of one limb, shape 2 shifts it right by 0 to 127 bits for any
        // length, and shape 1 keeps it as drawn.
        const std::uint64_t divisorShape = stream.below(3);
        const std::uint64_t bHigh = divisorShape == 0 ? 0 : word(stream);
        const std::uint64_t bLow = word(stream);
        const NativeUint128 a = static_cast<NativeUint128>(aHigh) << 64 | aLow;
        NativeUint128 b = static_cast<NativeUint128>(bHigh) << 64 | bLow;
        if (divisorShape == 2) b >>= stream.below(128);
        if (b == 0) b = 1;
        // Kept below 128, since shifting the native type by its full width is undefined.
        const int shift = static_cast<int>(stream.below(128));
        const TwoLimbs x = limbs(a);
        const TwoLimbs y = limbs(b);
        SCOPED_TRACE(shown(x) + " and " + shown(y));
        ASSERT_EQ(shown(x + y), shown(limbs(a + b)));
        ASSERT_EQ(shown(x - y), shown(limbs(a - b)));
        ASSERT_EQ(shown(x * y), shown(limbs(a * b)));
        ASSERT_EQ(shown(x / y), shown(limbs(a / b)));
        ASSERT_EQ(shown(x % y), shown(limbs(a % b)));
        ASSERT_EQ(shown(x << shift), shown(limbs(a << shift)));
        ASSERT_EQ(shown(x >> shift), shown(limbs(a >> shift)));
        ASSERT_EQ(x < y, a < b);
        ASSERT_EQ(x == y, a == b);
        // The full product of two limbs; the native side is widened before multiplying so that its
        // high half is not lost.
        ASSERT_EQ(shown(multiplyLimbs(x.low, y.low)), shown(limbs(static_cast<NativeUint128>(x.low) * y.low)));
    }
}
#endif

}  // namespace
}  // namespace sinedd
