#include "core/extended.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/extended_operations.hpp"
#include "support/fixed_stream.hpp"

namespace sinedd {
namespace {

using testing::applyOperation;
using testing::FixedStream;
using testing::Operation;
using testing::ResultHash;

std::string shown(ExtendedBits bits) {
    char text[40];
    std::snprintf(text, sizeof text, "%04x:%016llx", bits.signAndExponent, static_cast<unsigned long long>(bits.significand));
    return text;
}

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
// x = ±significand x 2^(exponent - 63) with the integer bit in the significand.
constexpr ExtendedBits value(bool negative, int exponent, std::uint64_t significand) {
    return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (exponent + 16383))};
}
constexpr ExtendedBits kOne = value(false, 0, kTop);
constexpr ExtendedBits kPositiveZero{0, 0};
constexpr ExtendedBits kNegativeZero{0, 0x8000};
constexpr ExtendedBits kInfinity{kTop, 0x7FFF};
constexpr ExtendedBits kMinusInfinity{kTop, 0xFFFF};
constexpr ExtendedBits kIndefinite{kTop | kTop >> 1, 0xFFFF};
constexpr ExtendedBits kSmallestDenormal{1, 0};
constexpr ExtendedBits kLargestDenormal{kTop - 1, 0};
constexpr ExtendedBits kSmallestNormal = value(false, -16382, kTop);
constexpr ExtendedBits kLargest = value(false, 16383, ~std::uint64_t{0});

// Results worked out by hand from the format's rules, the same on every machine.
TEST(SoftExtended, ResultsOfTheFormatsRules) {
    struct Row {
        const char* name;
        Operation operation;
        ExtendedBits a, b, result;
    };
    const Row rows[] = {
        // 1 + 2^-64 lies halfway between 1 and its successor: the even one, 1.
        {"a tie goes to the even neighbour", Operation::Add, kOne, value(false, -64, kTop), kOne},
        // (1 + 2^-63) + 2^-64 lies halfway between 1 + 2^-63 and 1 + 2^-62: the even 1 + 2^-62.
        {"a tie goes up to the even neighbour", Operation::Add, value(false, 0, kTop | 1), value(false, -64, kTop),
         value(false, 0, kTop | 2)},
        // Just above the half: one unit up.
        {"above a tie by a sticky bit", Operation::Add, kOne, value(false, -64, kTop | 1), value(false, 0, kTop | 1)},
        // 1 - 2^-65 lies between 1 - 2^-64 and 1: half way, to the even 1.
        {"a tie below a power of two", Operation::Subtract, kOne, value(false, -65, kTop), kOne},
        {"x - x is +0", Operation::Subtract, value(true, 5, kTop | 77), value(true, 5, kTop | 77), kPositiveZero},
        {"-0 + -0 is -0", Operation::Add, kNegativeZero, kNegativeZero, kNegativeZero},
        {"(1 + 2^-63) - 1 is exact", Operation::Subtract, value(false, 0, kTop | 1), kOne, value(false, -63, kTop)},
        {"inf - inf", Operation::Subtract, kInfinity, kInfinity, kIndefinite},
        // 1/3 = 0.0101...: the 64 bits 0xAAAA...AA and a remainder above the half.
        {"one third", Operation::Divide, kOne, value(false, 1, 3 * (kTop >> 1)), value(false, -2, 0xAAAAAAAAAAAAAAABull)},
        {"x / 0", Operation::Divide, value(true, 3, kTop), kPositiveZero, kMinusInfinity},
        {"0 / 0", Operation::Divide, kPositiveZero, kNegativeZero, kIndefinite},
        // sqrt(2) = 1.6A09E667F3BCC908B2FB1366...: the 64 bits, the rest below the half.
        {"square root of two", Operation::SquareRoot, value(false, 1, kTop), {}, value(false, 0, 0xB504F333F9DE6484ull)},
        {"square root of -0", Operation::SquareRoot, kNegativeZero, {}, kNegativeZero},
        {"square root of -1", Operation::SquareRoot, value(true, 0, kTop), {}, kIndefinite},
        {"largest x 2 overflows", Operation::Multiply, kLargest, value(false, 1, kTop), kInfinity},
        {"smallest normal / 2 is a denormal", Operation::Divide, kSmallestNormal, value(false, 1, kTop),
         {kTop >> 1, 0}},
        {"smallest denormal / 2 is a tie to 0", Operation::Divide, kSmallestDenormal, value(false, 1, kTop),
         kPositiveZero},
        {"the largest denormal and the smallest make the smallest normal", Operation::Add, kLargestDenormal,
         kSmallestDenormal, kSmallestNormal},
        // (1 - 2^-64) x 2^-16382 is 2^63 - 1/2 units of the denormals: a tie, to the even 2^63.
        {"a denormal rounded up into the smallest normal", Operation::Multiply, kSmallestNormal,
         value(false, -1, ~std::uint64_t{0}), kSmallestNormal},
        {"2.5 to the even 2", Operation::NearestInteger, value(false, 1, 5 * (kTop >> 2)), {}, value(false, 1, kTop)},
        {"-0.5 to -0", Operation::NearestInteger, value(true, -1, kTop), {}, kNegativeZero},
        // 1 + 2^-24 is the tie between the single 1 and its successor.
        {"a tie to single", Operation::ToSingle, value(false, 0, kTop | kTop >> 24), {}, {0x3F800000u, 0}},
        {"beyond the singles", Operation::ToSingle, value(false, 128, kTop), {}, {0x7F800000u, 0}},
        // 2^-150 is half the smallest single denormal: the even 0; a bit more is that denormal.
        {"half the smallest denormal single", Operation::ToSingle, value(false, -150, kTop), {}, {0, 0}},
        {"above half the smallest denormal single", Operation::ToSingle, value(false, -150, kTop | 1), {}, {1, 0}},
        {"the largest double", Operation::ToDouble, value(false, 1023, ~std::uint64_t{0} << 11), {},
         {0x7FEFFFFFFFFFFFFFull, 0}},
        {"a single denormal widened", Operation::FromSingle, {0x00000001u, 0}, {}, value(false, -149, kTop)},
    };
    for (const Row& row : rows) {
        const ExtendedBits result = applyOperation<SoftExtended>(row.operation, row.a, row.b);
        EXPECT_EQ(shown(result), shown(row.result)) << row.name;
    }
}

#if SINEDD_HAS_NATIVE_EXTENDED
// The edges where a software rounding goes wrong first, each against the x87 itself: ties and
// sticky bits at every operation, cancellation, the ends of the range and the denormals, zeros,
// infinities and NaNs (which NaN an operation gives back).
TEST(SoftExtended, AgreesWithTheX87AtTheEdges) {
    const ExtendedBits operands[] = {
        kOne,
        value(true, 0, kTop),
        value(false, -64, kTop),
        value(false, -64, kTop | 1),
        value(false, -65, kTop),
        value(false, 0, kTop | 1),
        value(false, 0, ~std::uint64_t{0}),
        value(true, -1, ~std::uint64_t{0}),
        value(false, 63, kTop),
        value(false, 62, kTop | 1),
        value(false, -1, kTop),
        value(false, 1, 5 * (kTop >> 2)),
        kPositiveZero,
        kNegativeZero,
        kInfinity,
        kMinusInfinity,
        kIndefinite,
        {kTop | kTop >> 1 | 12345, 0x7FFF},
        {kTop | kTop >> 1 | 99, 0xFFFF},
        kSmallestDenormal,
        kLargestDenormal,
        {kTop >> 1, 0x8000},
        kSmallestNormal,
        value(false, -16382, ~std::uint64_t{0}),
        kLargest,
        value(true, 16383, kTop),
        value(false, 127, ~std::uint64_t{0}),
        value(false, -150, kTop | 1),
        value(false, -1075, kTop),
        value(false, 1023, ~std::uint64_t{0}),
    };
    for (const Operation operation : testing::kOperations) {
        for (const ExtendedBits& a : operands) {
            for (const ExtendedBits& b : operands) {
                const ExtendedBits soft = applyOperation<SoftExtended>(operation, a, b);
                const ExtendedBits native = applyOperation<NativeExtended>(operation, a, b);
                ASSERT_EQ(shown(soft), shown(native))
                    << testing::operationName(operation) << " of " << shown(a) << " and " << shown(b);
            }
        }
    }
}
#endif

// A fixed stream of each operation's operands, through the software type, the x87 where there
// is one, and the type the programs use: all of them give the hash of the x87's results. On a
// machine without an x87 that hash is what holds its arithmetic to it; on x86-64 the x87 gives it
// itself and each result is compared as well, so that a difference names its operands.
TEST(SoftExtended, FixedStreamsGiveTheX87sHashes) {
    struct Stream {
        Operation operation;
        int samples;
        std::uint64_t hash;
    };
    const Stream streams[] = {
        {Operation::Add, 150000, 0x47cdc583487c6acaull},
        {Operation::Subtract, 150000, 0x5578f547911c9d57ull},
        {Operation::Multiply, 150000, 0x1976e95731669c73ull},
        {Operation::Divide, 150000, 0x9ea3f87689367dcbull},
        {Operation::SquareRoot, 100000, 0x5e21d2feb196af07ull},
        {Operation::NearestInteger, 50000, 0xab583d69ab06d9fbull},
        {Operation::TruncateToInteger, 50000, 0x490e8a90d29600fcull},
        {Operation::ToSingle, 50000, 0x8580fbe5064e8e0bull},
        {Operation::ToDouble, 50000, 0x40ea519e6d9d13e7ull},
        {Operation::FromSingle, 25000, 0x81ba07b1a49ccad2ull},
        {Operation::FromDouble, 25000, 0xd97d4e14b0b8eb00ull},
        {Operation::FromInteger, 25000, 0x6c0894a16764438bull},
        {Operation::Compare, 25000, 0x00751f728181fb51ull},
    };
    for (const Stream& stream : streams) {
        SCOPED_TRACE(testing::operationName(stream.operation));
        FixedStream operands(0x5EED0000u + static_cast<std::uint64_t>(stream.operation));
        ResultHash soft;
        ResultHash chosen;
        for (int i = 0; i < stream.samples; ++i) {
            ExtendedBits a;
            ExtendedBits b;
            testing::drawOperands(operands, stream.operation, a, b);
            const ExtendedBits result = applyOperation<SoftExtended>(stream.operation, a, b);
            soft.add(result);
            chosen.add(applyOperation<Extended>(stream.operation, a, b));
#if SINEDD_HAS_NATIVE_EXTENDED
            const ExtendedBits native = applyOperation<NativeExtended>(stream.operation, a, b);
            ASSERT_EQ(shown(result), shown(native)) << "of " << shown(a) << " and " << shown(b) << ", sample " << i;
#endif
        }
        EXPECT_EQ(soft.value, stream.hash) << "the software type's hash: 0x" << std::hex << soft.value;
        EXPECT_EQ(chosen.value, stream.hash) << "the programs' type's hash: 0x" << std::hex << chosen.value;
    }
}

// The parts of a constant are its exact value, in either type.
TEST(SoftExtended, ConstantsFromTheirParts) {
    EXPECT_EQ(shown(SoftExtended::fromParts(false, -2, 3).bits()), shown(value(false, -1, 3 * (kTop >> 1))));
    EXPECT_EQ(shown(SoftExtended::fromParts(true, 100, 1).bits()), shown(value(true, 100, kTop)));
    EXPECT_EQ(shown(SoftExtended::fromUnsigned(~std::uint64_t{0}).bits()), shown(value(false, 63, ~std::uint64_t{0})));
    EXPECT_EQ(shown(SoftExtended(-7).bits()), shown(value(true, 2, 7 * (kTop >> 2))));
    EXPECT_EQ(shown(SoftExtended(0x1p-1074).bits()), shown(value(false, -1074, kTop)));
#if SINEDD_HAS_NATIVE_EXTENDED
    EXPECT_EQ(NativeExtended::fromParts(false, -68, 0xd79435e50d79435e).native(), 1.0L / 19);
    EXPECT_EQ(NativeExtended::fromParts(true, -129, 0xece675d1fc8f8cbb).native(), -0x1.d9cceba3f91f1976p-66L);
    EXPECT_EQ(shown(NativeExtended::fromParts(false, 103, 0x1FFFFFF).bits()), shown(value(false, 127, 0xFFFFFF8000000000ull)));
#endif
}

}  // namespace
}  // namespace sinedd
