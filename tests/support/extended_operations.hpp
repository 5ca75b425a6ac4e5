// The operations of the arithmetic between stores (core/extended), each applied to operands given
// as their bits, on either implementation: what the tests that hold SoftExtended to the x87 and
// the fixed streams of every machine run.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/extended.hpp"
#include "support/fixed_stream.hpp"

namespace sinedd::testing {

enum class Operation {
    Add,
    Subtract,
    Multiply,
    Divide,
    SquareRoot,
    NearestInteger,
    TruncateToInteger,
    ToSingle,
    ToDouble,
    FromSingle,
    FromDouble,
    FromInteger,
    Compare,
};

inline constexpr Operation kOperations[] = {
    Operation::Add,           Operation::Subtract,          Operation::Multiply, Operation::Divide,
    Operation::SquareRoot,    Operation::NearestInteger,    Operation::TruncateToInteger,
    Operation::ToSingle,      Operation::ToDouble,          Operation::FromSingle,
    Operation::FromDouble,    Operation::FromInteger,       Operation::Compare,
};

inline const char* operationName(Operation operation) {
    switch (operation) {
        case Operation::Add: return "add";
        case Operation::Subtract: return "subtract";
        case Operation::Multiply: return "multiply";
        case Operation::Divide: return "divide";
        case Operation::SquareRoot: return "square root";
        case Operation::NearestInteger: return "nearest integer";
        case Operation::TruncateToInteger: return "truncate to integer";
        case Operation::ToSingle: return "to single";
        case Operation::ToDouble: return "to double";
        case Operation::FromSingle: return "from single";
        case Operation::FromDouble: return "from double";
        case Operation::FromInteger: return "from integer";
        case Operation::Compare: return "compare";
    }
    return "?";
}

// The operation on `a` (and `b`), its result as bits: an extended value's, a single's or a
// double's bits in the significand, the comparisons one bit each. The integer ones take what
// they can: truncation below 2^63 in magnitude, an int from a's low bits.
template <class Real>
ExtendedBits applyOperation(Operation operation, ExtendedBits a, ExtendedBits b) {
    const Real x = Real::fromBits(a);
    const Real y = Real::fromBits(b);
    switch (operation) {
        case Operation::Add: return (x + y).bits();
        case Operation::Subtract: return (x - y).bits();
        case Operation::Multiply: return (x * y).bits();
        case Operation::Divide: return (x / y).bits();
        case Operation::SquareRoot: return sqrt(x).bits();
        case Operation::NearestInteger: return nearestInteger(x).bits();
        case Operation::TruncateToInteger: {
            if (!isFinite(x) || !(abs(x) < Real::fromParts(false, 63, 1))) return {};
            return {static_cast<std::uint64_t>(truncateToInteger(x)), 0};
        }
        case Operation::ToSingle: {
            const float single = x.toSingle();
            std::uint32_t bits;
            std::memcpy(&bits, &single, sizeof bits);
            return {bits, 0};
        }
        case Operation::ToDouble: {
            const double real = x.toDouble();
            std::uint64_t bits;
            std::memcpy(&bits, &real, sizeof bits);
            return {bits, 0};
        }
        case Operation::FromSingle: {
            const auto bits = static_cast<std::uint32_t>(a.significand);
            float single;
            std::memcpy(&single, &bits, sizeof single);
            return Real(single).bits();
        }
        case Operation::FromDouble: {
            double real;
            std::memcpy(&real, &a.significand, sizeof real);
            return Real(real).bits();
        }
        case Operation::FromInteger: {
            const auto value = static_cast<int>(static_cast<std::int32_t>(a.significand));
            const Real integer = (a.signAndExponent & 1) != 0 ? Real(value) : Real::fromUnsigned(a.significand);
            return integer.bits();
        }
        case Operation::Compare:
            return {static_cast<std::uint64_t>((x == y) | (x != y) << 1 | (x < y) << 2 | (x <= y) << 3 | (x > y) << 4 |
                                               (x >= y) << 5),
                    0};
    }
    return {};
}

// The operands of one sample of an operation, drawn from the stream: for the conversions from
// a single or a double, any bits (NaNs of every payload among them); else extended operands,
// the second often near the first; for the conversions to a single or a double, values around
// their ranges as often as not.
inline void drawOperands(FixedStream& stream, Operation operation, ExtendedBits& a, ExtendedBits& b) {
    if (operation == Operation::FromSingle || operation == Operation::FromDouble || operation == Operation::FromInteger) {
        a = {stream.next(), static_cast<std::uint16_t>(stream.below(2))};
        b = {};
        return;
    }
    a = extendedOperand(stream, true);
    b = nearbyOperand(stream, a);
    const bool single = operation == Operation::ToSingle;
    if ((single || operation == Operation::ToDouble) && stream.below(2) == 0) {
        // Around the smallest denormal and the largest finite value of the destination.
        const int low = single ? 127 + 23 + 2 : 1023 + 52 + 2;
        const int high = single ? 128 : 1024;
        const std::uint64_t which = stream.below(2);
        const std::uint64_t offset = stream.below(static_cast<std::uint64_t>(low + 3));
        const int exponent = which != 0 ? high + 1 - static_cast<int>(offset % 4) : 1 - static_cast<int>(offset);
        a.signAndExponent = static_cast<std::uint16_t>((a.signAndExponent & 0x8000) | (16383 + exponent - 1));
        a.significand |= std::uint64_t{1} << 63;
    }
    if (operation == Operation::NearestInteger || operation == Operation::TruncateToInteger) {
        // Mostly values with an integer part and a fraction: exponents 0 to 64, and halves.
        const std::uint64_t exponent = stream.below(66);
        a.signAndExponent = static_cast<std::uint16_t>((a.signAndExponent & 0x8000) | (16383 - 1 + exponent));
        a.significand |= std::uint64_t{1} << 63;
    }
}

}  // namespace sinedd::testing
