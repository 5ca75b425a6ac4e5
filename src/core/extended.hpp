// The arithmetic between stores: a real with a 64-bit significand and a 15-bit exponent, every
// operation rounded to nearest with ties to even. The results of the programs are defined by
// this arithmetic, so it is one type with one interface, written once in every kernel, the
// same on every machine.
//
// Two implementations have that interface:
// - `NativeExtended`, the processor's own `long double`, where that is the x87 extended format
//   (x86-64; i686 built with -msse2 -mfpmath=sse, so that floats and doubles are not carried in
//   it as well);
// - `SoftExtended`, the same format in integers, everywhere: on 64-bit integers and the 128-bit
//   ones of `core/wide_integer`, bit for bit what the x87 gives (its NaN rules included).
// `Extended` is the native one where there is one, unless the build asks for the software one
// (SINEDD_SOFT_EXTENDED), and the software one elsewhere. Tests run both where both exist.
//
// The interface, for a kernel written on `Real` (either type):
// - from float, double and int implicitly, exactly; `Real::fromUnsigned(u64)` exactly;
//   `Real::fromParts(negative, exponent, significand)`: ±significand x 2^exponent, exact, for
//   constants (constexpr);
// - + - * / and unary -, `sqrt`, `abs`, each one correctly rounded operation;
// - == != < <= > >= as IEEE compares (false with a NaN, -0 == +0);
// - `isNaN`, `isFinite`, `signBit`;
// - `toSingle()`, `toDouble()`: rounded once, to nearest even, with gradual underflow and
//   infinity beyond the range (the callers check the range first: `storeSingle`);
// - `nearestInteger` (halves to even) and `truncateToInteger` (toward zero, |x| < 2^63);
// - `bits()`: the value as the x87 keeps it in memory (significand, sign and exponent), to
//   compare or hash.
// Nothing reads or changes a rounding mode or the floating-point flags.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/wide_integer.hpp"

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
#define SINEDD_HAS_NATIVE_EXTENDED 1
#else
#define SINEDD_HAS_NATIVE_EXTENDED 0
#endif

namespace sinedd {

// Floats and doubles are rounded at every operation, not carried in a wider type: on i686 that
// takes -msse2 -mfpmath=sse.
static_assert(FLT_EVAL_METHOD == 0, "float and double expressions must be evaluated in their own precision");

// A value as the x87 stores it: the 64-bit significand with its integer bit, then the sign
// (bit 15) and the biased exponent.
struct ExtendedBits {
    std::uint64_t significand = 0;
    std::uint16_t signAndExponent = 0;
    friend constexpr bool operator==(const ExtendedBits&, const ExtendedBits&) = default;
};

class SoftExtended {
public:
    static constexpr int kBias = 16383;
    static constexpr std::uint16_t kSpecialExponent = 0x7FFF;  // infinities and NaNs

    constexpr SoftExtended() = default;  // +0
    constexpr SoftExtended(float value) { *this = fromIeee<std::uint32_t, 8, 23>(std::bit_cast<std::uint32_t>(value)); }
    constexpr SoftExtended(double value) { *this = fromIeee<std::uint64_t, 11, 52>(std::bit_cast<std::uint64_t>(value)); }
    constexpr SoftExtended(int value) {
        const std::uint64_t magnitude =
            value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(value)) : static_cast<std::uint64_t>(value);
        *this = fromUnsigned(magnitude);
        negative_ = value < 0;
    }

    static constexpr SoftExtended fromUnsigned(std::uint64_t value) {
        if (value == 0) return {};
        return fromParts(false, 0, value);
    }

    // ±significand x 2^exponent, which must be a normal value of the format.
    static constexpr SoftExtended fromParts(bool negative, int exponent, std::uint64_t significand) {
        const int shift = std::countl_zero(significand);
        SoftExtended x;
        x.significand_ = significand << shift;
        x.exponent_ = static_cast<std::uint16_t>(exponent + 63 - shift + kBias);
        x.negative_ = negative;
        return x;
    }

    static constexpr SoftExtended fromBits(ExtendedBits bits) {
        SoftExtended x;
        x.significand_ = bits.significand;
        x.exponent_ = static_cast<std::uint16_t>(bits.signAndExponent & 0x7FFF);
        x.negative_ = (bits.signAndExponent & 0x8000) != 0;
        return x;
    }
    constexpr ExtendedBits bits() const {
        return {significand_, static_cast<std::uint16_t>((negative_ ? 0x8000 : 0) | exponent_)};
    }

    constexpr float toSingle() const { return std::bit_cast<float>(toIeee<std::uint32_t, 8, 23>()); }
    constexpr double toDouble() const { return std::bit_cast<double>(toIeee<std::uint64_t, 11, 52>()); }

    [[gnu::always_inline]] friend constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) {
        return add(a, b, b.negative_);
    }
    [[gnu::always_inline]] friend constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) {
        return add(a, b, !b.negative_);
    }
    [[gnu::always_inline]] friend constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) {
        // twin: the general steps of each operation
        if (bothNormal(a, b)) return multiplyNormal(a, b);
        return multiply(a, b);
    }
    friend constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) { return divide(a, b); }
    friend constexpr SoftExtended operator-(SoftExtended a) {
        a.negative_ = !a.negative_;
        return a;
    }
    friend constexpr SoftExtended abs(SoftExtended a) {
        a.negative_ = false;
        return a;
    }
    friend constexpr SoftExtended sqrt(SoftExtended a) { return squareRoot(a); }
    friend constexpr SoftExtended nearestInteger(SoftExtended a) { return roundToInteger(a); }
    friend constexpr std::int64_t truncateToInteger(SoftExtended a) {
        if (a.isZero() || a.exponent_ < kBias) return 0;
        const auto magnitude = static_cast<std::int64_t>(a.significand_ >> (63 - (a.exponent_ - kBias)));
        return a.negative_ ? -magnitude : magnitude;
    }

    friend constexpr bool isNaN(SoftExtended a) { return a.exponent_ == kSpecialExponent && (a.significand_ << 1) != 0; }
    friend constexpr bool isFinite(SoftExtended a) { return a.exponent_ != kSpecialExponent; }
    friend constexpr bool signBit(SoftExtended a) { return a.negative_; }

    friend constexpr bool operator==(SoftExtended a, SoftExtended b) {
        if (isNaN(a) || isNaN(b)) return false;
        if (a.isZero() && b.isZero()) return true;
        return a.negative_ == b.negative_ && a.exponent_ == b.exponent_ && a.significand_ == b.significand_;
    }
    friend constexpr bool operator!=(SoftExtended a, SoftExtended b) { return !(a == b); }
    friend constexpr bool operator<(SoftExtended a, SoftExtended b) {
        if (isNaN(a) || isNaN(b) || (a.isZero() && b.isZero())) return false;
        if (a.negative_ != b.negative_) return a.negative_;
        return a.negative_ ? magnitudeBelow(b, a) : magnitudeBelow(a, b);
    }
    friend constexpr bool operator>(SoftExtended a, SoftExtended b) { return b < a; }
    friend constexpr bool operator<=(SoftExtended a, SoftExtended b) { return a < b || a == b; }
    friend constexpr bool operator>=(SoftExtended a, SoftExtended b) { return b < a || a == b; }

private:
    static constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
    static constexpr std::uint64_t kQuiet = std::uint64_t{1} << 62;

    // A finite nonzero value as significand x 2^(exponent - 63), its top bit set.
    struct Normal {
        std::uint64_t significand;
        int exponent;
    };

    std::uint64_t significand_ = 0;
    std::uint16_t exponent_ = 0;  // biased: 0 for zero and the denormals
    bool negative_ = false;

    constexpr bool isZero() const { return exponent_ == 0 && significand_ == 0; }
    constexpr Normal normal() const {
        if (exponent_ != 0) return {significand_, exponent_ - kBias};
        const int shift = std::countl_zero(significand_);
        return {significand_ << shift, 1 - kBias - shift};
    }
    static constexpr bool magnitudeBelow(SoftExtended a, SoftExtended b) {
        return a.exponent_ != b.exponent_ ? a.exponent_ < b.exponent_ : a.significand_ < b.significand_;
    }

    static constexpr SoftExtended make(bool negative, int biased, std::uint64_t significand) {
        SoftExtended x;
        x.significand_ = significand;
        x.exponent_ = static_cast<std::uint16_t>(biased);
        x.negative_ = negative;
        return x;
    }
    static constexpr SoftExtended zero(bool negative) { return make(negative, 0, 0); }
    static constexpr SoftExtended infinity(bool negative) { return make(negative, kSpecialExponent, kTop); }
    // The x87's default NaN, what an invalid operation on numbers gives.
    static constexpr SoftExtended indefinite() { return make(true, kSpecialExponent, kTop | kQuiet); }
    // An operation on a NaN gives it back quieted; of two, the one of the larger significand.
    static constexpr SoftExtended quietNaN(SoftExtended a, SoftExtended b) {
        SoftExtended nan = !isNaN(a) ? b : !isNaN(b) ? a : (b.significand_ | kQuiet) > (a.significand_ | kQuiet) ? b : a;
        nan.significand_ |= kQuiet;
        return nan;
    }

    // (significand + round / 2^64) x 2^(exponent - 63) to the format, significand's top bit set;
    // `round` holds the bits below the significand, with a set lowest bit standing for any
    // below it. Beyond the range: infinity; below the normal range: the denormal, rounded once.
    static constexpr SoftExtended roundAndPack(bool negative, int exponent, std::uint64_t significand, std::uint64_t round) {
        int biased = exponent + kBias;
        if (biased <= 0) {
            const int shift = 1 - biased;
            bool sticky = false;
            if (shift < 64) {
                sticky = (round << (64 - shift)) != 0;
                round = round >> shift | significand << (64 - shift);
                significand >>= shift;
            } else if (shift < 128) {
                sticky = round != 0 || (shift > 64 && (significand << (128 - shift)) != 0);
                round = shift == 64 ? significand : significand >> (shift - 64);
                significand = 0;
            } else {
                sticky = true;
                round = 0;
                significand = 0;
            }
            round |= sticky ? 1u : 0u;
            biased = 0;
        }
        if (round > kTop || (round == kTop && (significand & 1) != 0)) {
            ++significand;
            if (significand == 0) {
                significand = kTop;
                ++biased;
            } else if (biased == 0 && significand == kTop) {
                biased = 1;  // a denormal rounded up to the smallest normal value
            }
        }
        if (biased >= kSpecialExponent) return infinity(negative);
        return make(negative, biased, significand);
    }

    // Both operands normal values (neither zero, denormal, infinite nor NaN): the usual case,
    // which the operations take a short way; everything else goes the general way.
    [[gnu::always_inline]] static constexpr bool bothNormal(SoftExtended a, SoftExtended b) {
        return static_cast<unsigned>(a.exponent_ - 1) < kSpecialExponent - 1u &&
               static_cast<unsigned>(b.exponent_ - 1) < kSpecialExponent - 1u;
    }

    // roundAndPack for a result that stays in the normal range, or goes the general way.
    [[gnu::always_inline]] static constexpr SoftExtended roundNormal(bool negative, int biased, std::uint64_t significand, std::uint64_t round) {
        if (biased <= 0 || biased >= kSpecialExponent) return roundAndPack(negative, biased - kBias, significand, round);
        // Up by one unit or not, without a branch: which way a result rounds is as good as
        // random, and a branch on it costs more than the rest of the operation when guessed wrong.
        const std::uint64_t up = static_cast<std::uint64_t>(round > kTop) | (static_cast<std::uint64_t>(round == kTop) & significand);
        significand += up & 1;
        if (significand == 0) {
            significand = kTop;
            if (++biased == kSpecialExponent) return infinity(negative);
        }
        return make(negative, biased, significand);
    }

    // The sum of two normal values: as addGeneral() below, without its cases of zeros, denormals
    // and specials, and with selections in place of the branches whose way is as good as random
    // (which operand is the larger, a carry, a place lost).
    [[gnu::always_inline]] static constexpr SoftExtended addNormal(SoftExtended a, SoftExtended b, bool bNegative) {
        const bool swap = a.exponent_ < b.exponent_ || (a.exponent_ == b.exponent_ && a.significand_ < b.significand_);
        const std::uint64_t x = swap ? b.significand_ : a.significand_;
        const std::uint64_t y = swap ? a.significand_ : b.significand_;
        int ex = swap ? b.exponent_ : a.exponent_;
        const int d = ex - (swap ? a.exponent_ : b.exponent_);
        const bool negative = swap ? bNegative : a.negative_;
        if (d >= 64) return addGeneral(a, b, bNegative);
        const std::uint64_t yHigh = y >> d;
        const std::uint64_t yLow = d == 0 ? 0 : y << (64 - d);
        if (a.negative_ == bNegative) {
            const std::uint64_t sum = x + yHigh;
            const std::uint64_t carry = sum < x ? 1 : 0;
            // A carry takes the sum one place down, its lowest bit kept among the sticky ones.
            const std::uint64_t low = carry != 0 ? (yLow >> 1 | (yLow & 1) | sum << 63) : yLow;
            const std::uint64_t high = carry != 0 ? (sum >> 1 | kTop) : sum;
            return roundNormal(negative, ex + static_cast<int>(carry), high, low);
        }
        std::uint64_t low = 0 - yLow;
        std::uint64_t high = x - yHigh - (yLow != 0 ? 1u : 0u);
        if (d > 1) {
            // A difference of operands two or more places apart loses one place at most.
            const std::uint64_t lost = (high >> 63) ^ 1;
            high = high << lost | (low >> 63 & lost);
            low <<= lost;
            ex -= static_cast<int>(lost);
        } else if ((high & kTop) == 0) {
            if (high == 0 && low == 0) return zero(false);
            const int shift = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(low);
            if (shift >= 64) {
                high = low << (shift - 64);
                low = 0;
            } else {
                high = high << shift | low >> (64 - shift);
                low <<= shift;
            }
            ex -= shift;
        }
        return roundNormal(negative, ex, high, low);
    }

    [[gnu::always_inline]] static constexpr SoftExtended multiplyNormal(SoftExtended a, SoftExtended b) {
        const Uint128 product = multiplyWide(a.significand_, b.significand_);
        const std::uint64_t productHigh = highLimb(product);
        const std::uint64_t productLow = lowLimb(product);
        // The product of two significands has its top bit in one of two places.
        const std::uint64_t lower = (productHigh >> 63) ^ 1;
        const std::uint64_t high = productHigh << lower | (productLow >> 63 & lower);
        const std::uint64_t low = productLow << lower;
        const int biased = a.exponent_ + b.exponent_ - kBias + 1 - static_cast<int>(lower);
        return roundNormal(a.negative_ != b.negative_, biased, high, low);
    }

    [[gnu::always_inline]] static constexpr SoftExtended add(SoftExtended a, SoftExtended b, bool bNegative) {
        // twin: the general steps of each operation
        if (bothNormal(a, b)) return addNormal(a, b, bNegative);
        return addGeneral(a, b, bNegative);
    }

    static constexpr SoftExtended addGeneral(SoftExtended a, SoftExtended b, bool bNegative) {
        if (a.exponent_ == kSpecialExponent || b.exponent_ == kSpecialExponent) {
            if (isNaN(a) || isNaN(b)) return quietNaN(a, b);
            if (a.exponent_ == kSpecialExponent && b.exponent_ == kSpecialExponent && a.negative_ != bNegative) {
                return indefinite();
            }
            return a.exponent_ == kSpecialExponent ? a : infinity(bNegative);
        }
        if (b.isZero()) return a.isZero() ? zero(a.negative_ && bNegative) : a;
        if (a.isZero()) return make(bNegative, b.exponent_, b.significand_);

        Normal x = a.normal();
        Normal y = b.normal();
        bool xNegative = a.negative_;
        bool yNegative = bNegative;
        if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
            const Normal t = x;
            x = y;
            y = t;
            xNegative = bNegative;
            yNegative = a.negative_;
        }
        // The smaller one under the larger, in 128 bits: what falls below them is one sticky bit.
        const int d = x.exponent - y.exponent;
        std::uint64_t yHigh = 0;
        std::uint64_t yLow = 0;
        if (d == 0) {
            yHigh = y.significand;
        } else if (d < 64) {
            yHigh = y.significand >> d;
            yLow = y.significand << (64 - d);
        } else if (d == 64) {
            yLow = y.significand;
        } else if (d < 128) {
            yLow = y.significand >> (d - 64) | ((y.significand << (128 - d)) != 0 ? 1u : 0u);
        } else {
            yLow = 1;
        }
        if (xNegative == yNegative) {
            std::uint64_t high = x.significand + yHigh;
            std::uint64_t low = yLow;
            int exponent = x.exponent;
            if (high < x.significand) {
                low = low >> 1 | (low & 1) | high << 63;
                high = high >> 1 | kTop;
                ++exponent;
            }
            return roundAndPack(xNegative, exponent, high, low);
        }
        std::uint64_t low = 0 - yLow;
        std::uint64_t high = x.significand - yHigh - (yLow != 0 ? 1u : 0u);
        if (high == 0 && low == 0) return zero(false);
        const int shift = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(low);
        if (shift >= 64) {
            high = low << (shift - 64);
            low = 0;
        } else if (shift > 0) {
            high = high << shift | low >> (64 - shift);
            low <<= shift;
        }
        return roundAndPack(xNegative, x.exponent - shift, high, low);
    }

    static constexpr SoftExtended multiply(SoftExtended a, SoftExtended b) {
        const bool negative = a.negative_ != b.negative_;
        if (a.exponent_ == kSpecialExponent || b.exponent_ == kSpecialExponent) {
            if (isNaN(a) || isNaN(b)) return quietNaN(a, b);
            if (a.isZero() || b.isZero()) return indefinite();
            return infinity(negative);
        }
        if (a.isZero() || b.isZero()) return zero(negative);
        const Normal x = a.normal();
        const Normal y = b.normal();
        const Uint128 product = multiplyWide(x.significand, y.significand);
        std::uint64_t high = highLimb(product);
        std::uint64_t low = lowLimb(product);
        int exponent = x.exponent + y.exponent + 1;
        if ((high & kTop) == 0) {
            high = high << 1 | low >> 63;
            low <<= 1;
            --exponent;
        }
        return roundAndPack(negative, exponent, high, low);
    }

    static constexpr SoftExtended divide(SoftExtended a, SoftExtended b) {
        const bool negative = a.negative_ != b.negative_;
        // By a power of two: the dividend's exponent less the divisor's, exactly.
        // twin: the general steps of each operation
        if (bothNormal(a, b) && b.significand_ == kTop) {
            return roundNormal(negative, a.exponent_ - b.exponent_ + kBias, a.significand_, 0);
        }
        if (a.exponent_ == kSpecialExponent || b.exponent_ == kSpecialExponent) {
            if (isNaN(a) || isNaN(b)) return quietNaN(a, b);
            if (a.exponent_ == b.exponent_) return indefinite();
            return a.exponent_ == kSpecialExponent ? infinity(negative) : zero(negative);
        }
        if (b.isZero()) return a.isZero() ? indefinite() : infinity(negative);
        if (a.isZero()) return zero(negative);
        const Normal x = a.normal();
        const Normal y = b.normal();
        // The quotient of the significands in 64 bits with its top bit set, and where the rest
        // lies: nothing, below a half, a half, above.
        // Selections, not branches: the ways go as the operands' bits fall.
        const std::uint64_t larger = x.significand >= y.significand ? 1 : 0;
        const std::uint64_t high = x.significand >> larger;
        const std::uint64_t low = larger != 0 ? x.significand << 63 : 0;
        const int exponent = x.exponent - y.exponent - 1 + static_cast<int>(larger);
        std::uint64_t remainder = 0;
        const std::uint64_t quotient = divideWide(high, low, y.significand, remainder);
        const std::uint64_t other = y.significand - remainder;
        const std::uint64_t round = (remainder >= other && remainder != 0 ? kTop : 0) |
                                    (remainder != 0 && remainder != other ? 1u : 0u);
        return roundNormal(negative, exponent + kBias, quotient, round);
    }

    static constexpr SoftExtended squareRoot(SoftExtended a) {
        if (isNaN(a)) return quietNaN(a, a);
        if (a.isZero()) return a;
        if (a.negative_) return indefinite();
        if (a.exponent_ == kSpecialExponent) return a;
        const Normal x = a.normal();
        // An even power of two out of the value: the root of the significand, of 127 or 128
        // bits, is the root's 64.
        Uint128 radicand;
        int exponent = 0;
        if ((x.exponent & 1) == 0) {
            radicand = fromLimbs(x.significand >> 1, x.significand << 63);
            exponent = x.exponent / 2;
        } else {
            radicand = fromLimbs(x.significand, 0);
            exponent = (x.exponent - 1) / 2;
        }
        Uint128 remainder = 0;
        const std::uint64_t root = squareRootWide(radicand, remainder);
        // The root of an integer never lies on a half: above one when the remainder passes it.
        const std::uint64_t round = remainder == 0 ? 0 : remainder > root ? kTop | 1 : 1;
        return roundAndPack(false, exponent, root, round);
    }

    static constexpr SoftExtended roundToInteger(SoftExtended a) {
        if (a.exponent_ == kSpecialExponent) return isNaN(a) ? quietNaN(a, a) : a;
        if (a.isZero()) return a;
        const Normal x = a.normal();
        if (x.exponent >= 63) return a;
        std::uint64_t whole = 0;
        if (x.exponent == -1) {
            whole = x.significand == kTop ? 0 : 1;  // a half goes to the even 0
        } else if (x.exponent >= 0) {
            const int fraction = 63 - x.exponent;
            whole = x.significand >> fraction;
            const std::uint64_t rest = x.significand << (64 - fraction);
            if (rest > kTop || (rest == kTop && (whole & 1) != 0)) ++whole;
        }
        if (whole == 0) return zero(a.negative_);
        SoftExtended result = fromUnsigned(whole);
        result.negative_ = a.negative_;
        return result;
    }

    // From an IEEE single or double of E exponent and M fraction bits: exact.
    template <class Bits, int E, int M>
    static constexpr SoftExtended fromIeee(Bits bits) {
        constexpr int kIeeeBias = (1 << (E - 1)) - 1;
        constexpr Bits kFraction = (Bits{1} << M) - 1;
        const bool negative = (bits >> (E + M)) != 0;
        const auto biased = static_cast<int>((bits >> M) & ((Bits{1} << E) - 1));
        const std::uint64_t fraction = bits & kFraction;
        if (biased == (1 << E) - 1) {
            return make(negative, kSpecialExponent, kTop | fraction << (63 - M) | (fraction != 0 ? kQuiet : 0));
        }
        if (biased == 0) {
            if (fraction == 0) return zero(negative);
            return fromParts(negative, 1 - kIeeeBias - M, fraction);
        }
        return make(negative, biased - kIeeeBias + kBias, kTop | fraction << (63 - M));
    }

    // To an IEEE single or double: nearest even, gradual underflow, infinity beyond the range;
    // a NaN keeps the top of its significand, quieted.
    template <class Bits, int E, int M>
    constexpr Bits toIeee() const {
        constexpr int kIeeeBias = (1 << (E - 1)) - 1;
        constexpr Bits kInfinity = ((Bits{1} << E) - 1) << M;
        constexpr int kDropped = 63 - M;
        const Bits sign = negative_ ? Bits{1} << (E + M) : 0;
        if (exponent_ == kSpecialExponent) {
            if (!isNaN(*this)) return sign | kInfinity;
            return sign | kInfinity | static_cast<Bits>((significand_ & ~kTop) >> kDropped) | Bits{1} << (M - 1);
        }
        if (isZero()) return sign;
        const Normal x = normal();
        if (x.exponent > kIeeeBias) return sign | kInfinity;
        Bits bits = 0;
        std::uint64_t rest = 0;
        if (x.exponent >= 1 - kIeeeBias) {
            // The significand's top bit adds one to the exponent's field.
            bits = static_cast<Bits>(static_cast<Bits>(x.exponent + kIeeeBias - 1) << M) +
                   static_cast<Bits>(x.significand >> kDropped);
            rest = x.significand << (64 - kDropped);
        } else {
            const int shift = kDropped + (1 - kIeeeBias - x.exponent);
            if (shift < 64) {
                bits = static_cast<Bits>(x.significand >> shift);
                rest = x.significand << (64 - shift);
            } else {
                rest = shift == 64 ? x.significand : 1;
            }
        }
        // A carry runs on into the exponent: from the largest denormal to the smallest normal,
        // from the largest finite value to infinity.
        bits += static_cast<Bits>(static_cast<Bits>(rest > kTop) | (static_cast<Bits>(rest == kTop) & bits & 1));
        return sign | bits;
    }
};

#if SINEDD_HAS_NATIVE_EXTENDED
// The x87's own type, with the interface above. Its operations are the processor's, with the
// rounding it runs with: to nearest even, 64-bit significand (the control word Linux sets).
class NativeExtended {
public:
    constexpr NativeExtended() = default;
    constexpr NativeExtended(float value) : value_(value) {}
    constexpr NativeExtended(double value) : value_(value) {}
    constexpr NativeExtended(int value) : value_(value) {}

    static constexpr NativeExtended fromUnsigned(std::uint64_t value) { return of(static_cast<long double>(value)); }
    static constexpr NativeExtended fromParts(bool negative, int exponent, std::uint64_t significand) {
        long double value = static_cast<long double>(significand);
        for (; exponent > 0; --exponent) value *= 2;
        for (; exponent < 0; ++exponent) value /= 2;
        return of(negative ? -value : value);
    }
    static NativeExtended fromBits(ExtendedBits bits) {
        long double value = 0;
        __builtin_memcpy(&value, &bits.significand, 8);
        __builtin_memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &bits.signAndExponent, 2);
        return of(value);
    }
    ExtendedBits bits() const {
        ExtendedBits bits;
        __builtin_memcpy(&bits.significand, &value_, 8);
        __builtin_memcpy(&bits.signAndExponent, reinterpret_cast<const unsigned char*>(&value_) + 8, 2);
        return bits;
    }
    constexpr long double native() const { return value_; }

    constexpr float toSingle() const { return static_cast<float>(value_); }
    constexpr double toDouble() const { return static_cast<double>(value_); }

    friend constexpr NativeExtended operator+(NativeExtended a, NativeExtended b) { return of(a.value_ + b.value_); }
    friend constexpr NativeExtended operator-(NativeExtended a, NativeExtended b) { return of(a.value_ - b.value_); }
    friend constexpr NativeExtended operator*(NativeExtended a, NativeExtended b) { return of(a.value_ * b.value_); }
    friend constexpr NativeExtended operator/(NativeExtended a, NativeExtended b) { return of(a.value_ / b.value_); }
    friend constexpr NativeExtended operator-(NativeExtended a) { return of(-a.value_); }
    friend NativeExtended abs(NativeExtended a) { return of(std::fabs(a.value_)); }
    friend NativeExtended sqrt(NativeExtended a) { return of(std::sqrt(a.value_)); }
    friend NativeExtended nearestInteger(NativeExtended a) { return of(std::rint(a.value_)); }
    friend constexpr std::int64_t truncateToInteger(NativeExtended a) { return static_cast<std::int64_t>(a.value_); }

    friend bool isNaN(NativeExtended a) { return std::isnan(a.value_); }
    friend bool isFinite(NativeExtended a) { return std::isfinite(a.value_); }
    friend bool signBit(NativeExtended a) { return std::signbit(a.value_); }

    friend constexpr bool operator==(NativeExtended a, NativeExtended b) { return a.value_ == b.value_; }
    friend constexpr bool operator!=(NativeExtended a, NativeExtended b) { return a.value_ != b.value_; }
    friend constexpr bool operator<(NativeExtended a, NativeExtended b) { return a.value_ < b.value_; }
    friend constexpr bool operator>(NativeExtended a, NativeExtended b) { return a.value_ > b.value_; }
    friend constexpr bool operator<=(NativeExtended a, NativeExtended b) { return a.value_ <= b.value_; }
    friend constexpr bool operator>=(NativeExtended a, NativeExtended b) { return a.value_ >= b.value_; }

private:
    static constexpr NativeExtended of(long double value) {
        NativeExtended x;
        x.value_ = value;
        return x;
    }
    long double value_ = 0;
};
#endif

#if SINEDD_HAS_NATIVE_EXTENDED && !defined(SINEDD_SOFT_EXTENDED)
// twin: SoftExtended
using Extended = NativeExtended;
#else
using Extended = SoftExtended;
#endif

}  // namespace sinedd
