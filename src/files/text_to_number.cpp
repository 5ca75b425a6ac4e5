#include "files/text_to_number.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>

#include "core/errors.hpp"

namespace sinedd {

namespace {

constexpr std::size_t kLookLimit = 255;
constexpr int kMantissaDigits = 19;
constexpr int kExponentLimit = 32767;
constexpr int kLowestPower = -346;
constexpr int kHighestPower = 314;
constexpr int kExactPowers = 27;

constexpr std::uint64_t kPowersOfTen[] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};

// 10^0 .. 10^27: 5^27 < 2^64, so each of these is exact in the extended format, made from its
// parts: 10^k = 5^k x 2^k.
template <class Real>
constexpr auto kExtendedPowersOfTen = [] {
    struct Table {
        Real power[kExactPowers + 1];
    } table{};
    std::uint64_t five = 1;
    for (int k = 0; k <= kExactPowers; ++k) {
        table.power[k] = Real::fromParts(false, k, five);
        five *= 5;
    }
    return table;
}();

// A natural number of up to 32 limbs of 32 bits, lowest first: enough for 10^19 x 5^346 x 2^67.
struct BigNatural {
    static constexpr int kCapacity = 32;
    std::uint32_t limbs[kCapacity] = {};
    int size = 0;  // the limbs in use; the highest of them is not zero

    explicit BigNatural(std::uint64_t value) {
        limbs[0] = static_cast<std::uint32_t>(value);
        limbs[1] = static_cast<std::uint32_t>(value >> 32);
        size = limbs[1] != 0 ? 2 : (limbs[0] != 0 ? 1 : 0);
    }
    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (int i = 0; i < size; ++i) {
            const std::uint64_t product = static_cast<std::uint64_t>(limbs[i]) * factor + carry;
            limbs[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs[size++] = static_cast<std::uint32_t>(carry);
    }
    void multiplyByPowerOfFive(int power) {
        constexpr int kFivesInALimb = 13;  // 5^13 < 2^32
        constexpr std::uint32_t kFivePowers[kFivesInALimb + 1] = {1,         5,          25,        125,      625,
                                                                  3125,      15625,      78125,     390625,   1953125,
                                                                  9765625,   48828125,   244140625, 1220703125};
        for (; power > kFivesInALimb; power -= kFivesInALimb) multiply(kFivePowers[kFivesInALimb]);
        multiply(kFivePowers[power]);
    }
    int bitLength() const { return size == 0 ? 0 : 32 * (size - 1) + 32 - std::countl_zero(limbs[size - 1]); }
    bool bit(int at) const { return at / 32 < size && ((limbs[at / 32] >> (at % 32)) & 1u) != 0; }
    // Any of the bits below `at` set.
    bool anyBelow(int at) const {
        for (int i = 0; i < at / 32; ++i) {
            if (limbs[i] != 0) return true;
        }
        return at % 32 != 0 && at / 32 < size && (limbs[at / 32] & ((1u << (at % 32)) - 1)) != 0;
    }
    // The 64 bits from `at` up.
    std::uint64_t bitsFrom(int at) const {
        std::uint64_t bits = 0;
        for (int i = 63; i >= 0; --i) bits = bits << 1 | (bit(at + i) ? 1u : 0u);
        return bits;
    }
    void shiftLeft(int count) {
        const int whole = count / 32;
        const int part = count % 32;
        const int top = size + whole + 1;
        // From the top down, each limb from the two it is made of, which lie at or below it.
        for (int i = top - 1; i >= 0; --i) {
            const int from = i - whole;
            const std::uint32_t high = from >= 0 && from < size ? limbs[from] : 0;
            const std::uint32_t low = from >= 1 && from - 1 < size ? limbs[from - 1] : 0;
            limbs[i] = part == 0 ? high : high << part | low >> (32 - part);
        }
        size = top;
        while (size > 0 && limbs[size - 1] == 0) --size;
    }
    void setLowestBit() {
        limbs[0] |= 1u;
        if (size == 0) size = 1;
    }
    friend bool operator>=(const BigNatural& a, const BigNatural& b) {
        if (a.size != b.size) return a.size > b.size;
        for (int i = a.size - 1; i >= 0; --i) {
            if (a.limbs[i] != b.limbs[i]) return a.limbs[i] > b.limbs[i];
        }
        return true;
    }
    // *this - b, for *this >= b.
    void subtract(const BigNatural& b) {
        std::int64_t borrow = 0;
        for (int i = 0; i < size; ++i) {
            const std::int64_t difference = static_cast<std::int64_t>(limbs[i]) - (i < b.size ? b.limbs[i] : 0) - borrow;
            borrow = difference < 0 ? 1 : 0;
            limbs[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
        }
        while (size > 0 && limbs[size - 1] == 0) --size;
    }
    bool isZero() const { return size == 0; }
};

// A positive value as a 64-bit significand rounded to nearest even from the bits below it:
// `half` is the first of them, `sticky` any after it.
template <class Real>
Real roundedParts(std::uint64_t significand, int exponent, bool half, bool sticky) {
    if (half && (sticky || (significand & 1) != 0)) {
        ++significand;
        if (significand == 0) {
            significand = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    return Real::fromParts(false, exponent, significand);
}

}  // namespace

// The exact value of mantissa x 10^power = mantissa x 5^power x 2^power in integers: above one,
// its 64 leading bits and what lies below them; below one, the 67-bit quotient of the mantissa,
// shifted, by 5^-power, and its remainder.
template <class Real>
Real scaleExactly(std::uint64_t mantissa, int power) {
    if (power >= 0) {
        BigNatural value(mantissa);
        value.multiplyByPowerOfFive(power);
        const int length = value.bitLength();
        if (length <= 64) return Real::fromParts(false, power, value.bitsFrom(0));
        const int low = length - 64;
        return roundedParts<Real>(value.bitsFrom(low), low + power, value.bit(low - 1), value.anyBelow(low - 1));
    }
    const int fives = -power;
    BigNatural divisor(1);
    divisor.multiplyByPowerOfFive(fives);
    // mantissa x 2^shift / 5^fives lies in [2^65, 2^67): long division, one bit of the quotient
    // for each of the dividend's 67 lowest bits, after the part above them, which lies below the
    // divisor.
    constexpr int kQuotientBits = 67;
    const int mantissaLength = 64 - std::countl_zero(mantissa);
    const int shift = divisor.bitLength() - mantissaLength + kQuotientBits - 1;
    BigNatural remainder(shift >= kQuotientBits ? mantissa : mantissa >> (kQuotientBits - shift));
    if (shift > kQuotientBits) remainder.shiftLeft(shift - kQuotientBits);
    std::uint64_t quotientHigh = 0;  // the quotient's bits from 64 up
    std::uint64_t quotientLow = 0;
    for (int bit = kQuotientBits - 1; bit >= 0; --bit) {
        remainder.shiftLeft(1);
        if (bit >= shift && ((mantissa >> (bit - shift)) & 1u) != 0) remainder.setLowestBit();
        quotientHigh = quotientHigh << 1 | quotientLow >> 63;
        quotientLow <<= 1;
        if (remainder >= divisor) {
            remainder.subtract(divisor);
            quotientLow |= 1u;
        }
    }
    // The quotient has 66 or 67 bits: its leading 64, then the rounding.
    const int extra = 64 - std::countl_zero(quotientHigh);
    const std::uint64_t significand = quotientHigh << (64 - extra) | quotientLow >> extra;
    const bool half = ((quotientLow >> (extra - 1)) & 1u) != 0;
    const bool sticky = (quotientLow & ((std::uint64_t{1} << (extra - 1)) - 1)) != 0 || !remainder.isZero();
    return roundedParts<Real>(significand, extra - shift - fives, half, sticky);
}

// Up to 10^27 one multiplication or division of exact operands, rounded once, gives the nearest
// value, which is what the exact conversion gives.
template <class Real>
Real scaleByPowerOfTen(std::uint64_t mantissa, int power) {
    const Real m = Real::fromUnsigned(mantissa);
    // twin: scaleExactly
    if (power >= 0 && power <= kExactPowers) return m * kExtendedPowersOfTen<Real>.power[power];
    if (power < 0 && power >= -kExactPowers) return m / kExtendedPowersOfTen<Real>.power[-power];
    return scaleExactly<Real>(mantissa, power);
}

namespace {

bool isLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isInnerBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c, int base) {
    int value = 99;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    return value < base ? value : -1;
}

// How the number was written, for the type marks.
struct WrittenForm {
    bool point = false;
    bool exponent = false;
    int decimals = 0;            // digits written after the point
    bool currencyRange = true;   // |value| < 2^63 / 10^4, known exactly from the digits
};

void checkTypeMark(char mark, const WrittenForm& form, double value) {
    switch (mark) {
    case '%':
        if (form.point || form.exponent || value < -32768.0 || value > 32767.0) raiseError(13);
        break;
    case '&':
        if (form.point || form.exponent || value < -2147483648.0 || value > 2147483647.0) raiseError(13);
        break;
    case '@':
        if (form.exponent || form.decimals > 4 || !form.currencyRange) raiseError(13);
        break;
    default:  // "!", "#" and every other character: no condition
        break;
    }
}

// &H (hexadecimal), &O or & alone (octal). Blanks end the digits. A value of more than 32
// bits does not fit any integer the text can denote: it is an overflow.
double readAmpersandForm(std::string_view look) {
    std::size_t at = 1;  // after "&"
    int base = 8;
    if (at < look.size() && (look[at] == 'H' || look[at] == 'h')) {
        base = 16;
        ++at;
    } else if (at < look.size() && (look[at] == 'O' || look[at] == 'o')) {
        ++at;
    }
    std::uint64_t value = 0;
    for (; at < look.size(); ++at) {
        const int digit = digitValue(look[at], base);
        if (digit < 0) break;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFULL) raiseError(6);
    }
    const double result = value <= 0xFFFFULL ? static_cast<double>(static_cast<std::int16_t>(value))
                                             : static_cast<double>(static_cast<std::int32_t>(value));
    if (at < look.size()) checkTypeMark(look[at], WrittenForm{}, result);
    return result;
}

template <class Real>
double readDecimalForm(std::string_view look) {
    std::size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < look.size() && isInnerBlank(look[at])) ++at;
    };
    const auto next = [&]() -> char {
        skipBlanks();
        return at < look.size() ? look[at] : '\0';
    };

    bool negative = false;
    if (const char c = next(); c == '+' || c == '-') {
        negative = c == '-';
        ++at;
    }

    // The number read so far is mantissa x 10^scale; mantissa holds the first `kept`
    // significant digits.
    WrittenForm form;
    std::uint64_t mantissa = 0;
    int kept = 0;
    int scale = 0;
    bool dropped = false;
    for (char c = next(); isDigit(c) || (c == '.' && !form.point); c = next()) {
        ++at;
        if (c == '.') {
            form.point = true;
            continue;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (form.point) ++form.decimals;
        if (mantissa == 0 && digit == 0) {
            if (form.point) --scale;  // a leading zero after the point only moves the digits
        } else if (kept < kMantissaDigits) {
            mantissa = mantissa * 10 + digit;
            ++kept;
            if (form.point) --scale;
        } else {
            dropped = true;
            if (!form.point) ++scale;
        }
    }

    int exponent = 0;
    if (const char c = next(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        form.exponent = true;
        ++at;
        bool exponentNegative = false;
        if (const char s = next(); s == '+' || s == '-') {
            exponentNegative = s == '-';
            ++at;
        }
        for (char d = next(); isDigit(d); d = next()) {
            ++at;
            exponent = std::min(exponent * 10 + (d - '0'), kExponentLimit);
        }
        if (exponentNegative) exponent = -exponent;
    }

    double result = 0.0;
    if (mantissa != 0) {
        const int filler = kMantissaDigits - kept;
        const std::uint64_t full = mantissa * kPowersOfTen[filler];
        const int power = std::clamp(scale - filler + exponent, kLowestPower, kHighestPower);
        result = scaleByPowerOfTen<Real>(full, power).toDouble();
        if (!(result < DBL_MAX)) raiseError(6);
        if (negative) result = -result;  // a value that underflowed to 0 stays positive below

        // value x 10^4 = mantissa x 10^(scale + 4), exact while no digit was dropped.
        if (dropped) {
            form.currencyRange = false;
        } else if (!form.exponent && form.decimals <= 4) {
            constexpr std::uint64_t kLargestScaled = (1ULL << 63) - 1;
            form.currencyRange = mantissa <= kLargestScaled / kPowersOfTen[scale + 4];
        }
    }
    if (result == 0.0) result = 0.0;  // never a negative zero

    if (const char mark = next(); mark != '\0') checkTypeMark(mark, form, result);
    return result;
}

// The general rule's fast case: a plain decimal and nothing else ("-12.5"), at most 19 digits,
// one point, no blanks, exponent or type mark. Such a text begins with a sign, a digit or a
// point, so it has no leading blank to skip and is no "&" form, and it is far shorter than the
// characters the rule looks at: the rule reads it as it stands, by its decimal form.
constexpr std::size_t kLongestPlainDecimal = 1 + kMantissaDigits + 1;
static_assert(kLongestPlainDecimal < kLookLimit, "a plain decimal lies wholly within the look");
bool mayBePlainDecimal(std::string_view text) { return !text.empty() && text.size() <= kLongestPlainDecimal; }

// The value of a plain decimal: digits / 10^decimals, one correctly rounded division of exact
// operands, the same rational number that the decimal form scales as mantissa x 10^power, so
// both round to the same double. Gives false for anything else.
template <class Real>
bool readPlainDecimal(std::string_view look, double& result) {
    const char* at = look.data();
    const char* const end = at + look.size();
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    const char* const first = at;
    const char* point = nullptr;
    std::uint64_t digits = 0;  // wraps past 19 digits, which are refused below
    for (; at != end; ++at) {
        const unsigned digit = static_cast<unsigned char>(*at) - static_cast<unsigned>('0');
        if (digit < 10) {
            digits = digits * 10 + digit;
        } else if (*at == '.' && point == nullptr) {
            point = at;
        } else {
            return false;
        }
    }
    const auto count = static_cast<int>(end - first) - (point != nullptr ? 1 : 0);
    if (count == 0 || count > kMantissaDigits) return false;
    const int decimals = point != nullptr ? static_cast<int>(end - point - 1) : 0;
    if (decimals == 0) {
        // A whole number: exact in the extended format, so its one rounding is the one to double.
        result = static_cast<double>(digits);
    } else {
        result = (Real::fromUnsigned(digits) / kExtendedPowersOfTen<Real>.power[decimals]).toDouble();
    }
    if (negative && result != 0.0) result = -result;
    return true;
}

// The rule: leading blanks skipped, at most kLookLimit characters looked at, the "&" forms
// apart from the decimal one.
template <class Real>
[[gnu::noinline]] double readAnyForm(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isLeadingBlank(text[start])) ++start;
    const std::string_view look = text.substr(start, kLookLimit);
    if (!look.empty() && look[0] == '&') return readAmpersandForm(look);
    return readDecimalForm<Real>(look);
}

}  // namespace

template <class Real>
double textToNumberIn(std::string_view text) {
    // twin: readAnyForm
    if (double plain = 0.0; mayBePlainDecimal(text) && readPlainDecimal<Real>(text, plain)) return plain;
    return readAnyForm<Real>(text);
}

double textToNumber(std::string_view text) { return textToNumberIn<Extended>(text); }

float convertAndKeep(std::string_view text, std::uint64_t bytes, SingleTextCache::Set& set) {
    const float value = convertText(text);
    set.slots[1] = set.slots[0];
    set.slots[0] = SingleTextCache::Slot{bytes, value, static_cast<std::uint8_t>(text.size())};
    return value;
}

float convertText(std::string_view text) { return storeSingle(textToNumber(text)); }

#define SINEDD_NUMBER_RULE_FOR(Real)                                  \
    template double textToNumberIn<Real>(std::string_view);          \
    template Real scaleExactly<Real>(std::uint64_t, int);             \
    template Real scaleByPowerOfTen<Real>(std::uint64_t, int);

SINEDD_NUMBER_RULE_FOR(SoftExtended)
#if SINEDD_HAS_NATIVE_EXTENDED
SINEDD_NUMBER_RULE_FOR(NativeExtended)
#endif

}  // namespace sinedd
