// textToNumber on any bytes: it ends with its value or with 6 or 13, and its value is the one
// that a second, plainly written reading of the same text gives.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "files/text_to_number.hpp"
#include "support/units_check.hpp"

using sinedd::fuzzing::visibleBytes;
using sinedd::fuzz_units::unitsFail;

namespace {

// What the second reading predicts. The value is compared when error is 0; anyOutcome drops the
// comparison, but not the general checks on the result.
struct Expected {
    int error = 0;           // 0: a value
    double value = 0.0;
    bool anyOutcome = false;  // left open: hexadecimal or octal beyond 32 bits
};

bool isSpaceTabLineFeed(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// A carriage return is skipped within a decimal number but not before an ampersand: "&H10" gives
// 16, while "\r&H10" goes to decimal() and gives 0 with & as its mark.
bool isInside(char c) { return isSpaceTabLineFeed(c) || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The marks that may follow a number, and whether the number as written meets them.
int markError(char mark, bool point, bool exponent, int decimals, bool currencyRange, double value) {
    switch (mark) {
        case '%':
            // A point counts even without decimals, so "1.%" gives 13, as does "40000%" by its
            // range.
            return point || exponent || value < -32768.0 || value > 32767.0 ? 13 : 0;
        case '&':
            return point || exponent || value < -2147483648.0 || value > 2147483647.0 ? 13 : 0;
        case '@':
            // Decimals are counted as written: "1.2345@" passes, "1.23450@" has five and gives 13.
            return exponent || decimals > 4 || !currencyRange ? 13 : 0;
        default:
            return 0;
    }
}

// Octal unless an H follows, so "&17" and "&O17" both give 15. Blanks are not skipped here: "&H1
// 0" gives 1.
Expected ampersand(std::string_view look) {
    Expected expected;
    std::size_t at = 1;
    int base = 8;
    if (at < look.size() && (look[at] == 'H' || look[at] == 'h')) {
        base = 16;
        ++at;
    } else if (at < look.size() && (look[at] == 'O' || look[at] == 'o')) {
        ++at;
    }
    unsigned long long value = 0;
    for (; at < look.size(); ++at) {
        const char c = look[at];
        int digit = -1;
        if (isDigit(c)) digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0 || digit >= base) break;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Tested after each digit, so value is below 2^32 before the next multiplication and
        // cannot overflow. Leading zeros do no harm.
        if (value > 0xFFFFFFFFULL) {
            expected.anyOutcome = true;
            return expected;
        }
    }
    // The size of the value, not the count of digits, picks the signed width: &HFFFF and
    // &H0000FFFF give -1, &H10000 gives 65536, and &HFFFFFFFF gives -1 again.
    if (value <= 0xFFFF) {
        expected.value = value >= 0x8000 ? static_cast<double>(value) - 65536.0 : static_cast<double>(value);
    } else {
        expected.value = value >= 0x80000000ULL ? static_cast<double>(value) - 4294967296.0 : static_cast<double>(value);
    }
    if (at < look.size()) expected.error = markError(look[at], false, false, 0, true, expected.value);
    return expected;
}

// A natural number in decimal limbs of four digits, lowest first: plain schoolbook arithmetic,
// nothing like the conversion under test, which divides in binary limbs.
struct Decimal {
    static constexpr std::uint32_t kBase = 10000;
    std::vector<std::uint32_t> limbs;  // no leading zero limbs; empty for zero

    static Decimal of(std::uint64_t value) {
        Decimal d;
        for (; value != 0; value /= kBase) d.limbs.push_back(static_cast<std::uint32_t>(value % kBase));
        return d;
    }
    // factor below 2^18, so that a limb's product and carry stay within 32 bits
    void times(std::uint32_t factor) {
        std::uint32_t carry = 0;
        for (std::uint32_t& limb : limbs) {
            const std::uint32_t product = limb * factor + carry;
            limb = product % kBase;
            carry = product / kBase;
        }
        for (; carry != 0; carry /= kBase) limbs.push_back(carry % kBase);
    }
    void timesPower(std::uint32_t base, int count) {
        for (; count > 0; --count) times(base);
    }
    friend Decimal operator*(const Decimal& a, const Decimal& b) {
        Decimal product;
        if (a.limbs.empty() || b.limbs.empty()) return product;
        std::vector<std::uint64_t> sums(a.limbs.size() + b.limbs.size() + 1, 0);
        for (std::size_t i = 0; i < a.limbs.size(); ++i) {
            for (std::size_t j = 0; j < b.limbs.size(); ++j) sums[i + j] += std::uint64_t{a.limbs[i]} * b.limbs[j];
        }
        std::uint64_t carry = 0;
        for (std::uint64_t& sum : sums) {
            sum += carry;
            product.limbs.push_back(static_cast<std::uint32_t>(sum % kBase));
            carry = sum / kBase;
        }
        while (!product.limbs.empty() && product.limbs.back() == 0) product.limbs.pop_back();
        return product;
    }
    friend int compare(const Decimal& a, const Decimal& b) {
        if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
        for (std::size_t i = a.limbs.size(); i-- > 0;) {
            if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
        }
        return 0;
    }
};

// mantissa x 10^power against candidates c x 2^exponent of one exponent: both sides made
// integers by moving the negative powers across, the value's side once.
struct Comparison {
    Decimal value;
    Decimal factor;
    Comparison(std::uint64_t mantissa, int power, int exponent) : value(Decimal::of(mantissa)), factor(Decimal::of(1)) {
        value.timesPower(10, power);
        factor.timesPower(10, -power);
        factor.timesPower(2, exponent);
        value.timesPower(2, -exponent);
    }
    // The sign of the value less candidate x 2^exponent.
    int with(const Decimal& candidate) const { return compare(value, candidate * factor); }
};

// mantissa x 10^power (mantissa > 0) rounded to the nearest value of a 64-bit significand, then
// that to the nearest double (gradual underflow, infinity beyond): the rule's two roundings,
// worked out by comparing the exact value with candidates, a bit at a time.
double decimalToDouble(std::uint64_t mantissa, int power) {
    const Decimal one = Decimal::of(1);
    // The binary exponent e with 2^e <= value < 2^(e+1), from an estimate and comparisons.
    int e = static_cast<int>(
        std::floor((static_cast<double>(power) + std::log10(static_cast<double>(mantissa))) * 3.321928094887362));
    while (Comparison(mantissa, power, e).with(one) < 0) --e;
    while (Comparison(mantissa, power, e + 1).with(one) >= 0) ++e;
    // The 64 bits of value / 2^(e - 63), from the top, each kept when the value reaches it.
    const int unit = e - 63;
    const Comparison atUnit(mantissa, power, unit);
    std::uint64_t significand = std::uint64_t{1} << 63;
    for (int bit = 62; bit >= 0; --bit) {
        const std::uint64_t tried = significand | std::uint64_t{1} << bit;
        if (atUnit.with(Decimal::of(tried)) >= 0) significand = tried;
    }
    // Nearest even on the half unit: against (2 x significand + 1) x 2^(unit - 1).
    Decimal midpoint = Decimal::of(significand);
    midpoint.times(2);
    ++midpoint.limbs.front();  // the lowest limb of an even number is at most 9998
    const int above = Comparison(mantissa, power, unit - 1).with(midpoint);
    int exponent = unit;
    if (above > 0 || (above == 0 && (significand & 1) != 0)) {
        if (++significand == 0) {
            significand = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    // Then to 53 bits, fewer below the doubles' normal range, with the bits dropped.
    const int leading = exponent + 63;
    if (leading > 1023) return INFINITY;
    const int kept = leading >= -1022 ? 53 : 53 - (-1022 - leading);
    if (kept <= 0) {
        // Half the smallest denormal or less: 0, unless above the half.
        const bool overHalf = kept == 0 && significand > (std::uint64_t{1} << 63);
        return overHalf ? std::ldexp(1.0, -1074) : 0.0;
    }
    const int dropped = 64 - kept;
    std::uint64_t top = significand >> dropped;
    const std::uint64_t rest = significand & ((std::uint64_t{1} << dropped) - 1);
    const std::uint64_t halfway = std::uint64_t{1} << (dropped - 1);
    if (rest > halfway || (rest == halfway && (top & 1) != 0)) ++top;
    return std::ldexp(static_cast<double>(top), exponent + dropped);
}

Expected decimal(std::string_view look) {
    Expected expected;
    std::size_t at = 0;
    const auto next = [&]() -> char {
        while (at < look.size() && isInside(look[at])) ++at;
        return at < look.size() ? look[at] : '\0';
    };
    bool negative = false;
    if (const char c = next(); c == '+' || c == '-') {
        negative = c == '-';
        ++at;
    }
    std::string significant;  // all the digits from the first that is not zero
    bool point = false;
    int decimals = 0;
    for (char c = next(); isDigit(c) || (c == '.' && !point); c = next()) {
        ++at;
        if (c == '.') {
            point = true;
            continue;
        }
        if (point) ++decimals;
        if (!significant.empty() || c != '0') significant += c;
    }
    bool exponentWritten = false;
    long exponent = 0;
    if (const char c = next(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        exponentWritten = true;
        ++at;
        bool minus = false;
        if (const char s = next(); s == '+' || s == '-') {
            minus = s == '-';
            ++at;
        }
        for (char d = next(); isDigit(d); d = next()) {
            ++at;
            exponent = std::min(exponent * 10 + (d - '0'), 32767L);
        }
        if (minus) exponent = -exponent;
    }

    // The written value is significant x 10^-decimals; 19 digits of it are kept.
    bool currencyRange = true;
    if (!significant.empty()) {
        const long length = static_cast<long>(significant.size());
        std::string mantissa = significant.substr(0, 19);
        mantissa.resize(19, '0');
        const long power = std::clamp(-static_cast<long>(decimals) + length - 19 + exponent, -346L, 314L);
        const double value = decimalToDouble(std::strtoull(mantissa.c_str(), nullptr, 10), static_cast<int>(power));
        if (!(value < DBL_MAX)) {
            expected.error = 6;
            return expected;
        }
        expected.value = negative && value != 0.0 ? -value : value;
        // value x 10^4 is an integer of length + 4 - decimals digits here.
        if (!exponentWritten && decimals <= 4) {
            const long digits = length + 4 - decimals;
            if (digits > 19) {
                currencyRange = false;
            } else {
                std::string scaled = significant;
                scaled.append(static_cast<std::size_t>(4 - decimals), '0');
                currencyRange = std::strtoull(scaled.c_str(), nullptr, 10) < (1ULL << 63);
            }
        }
    }
    if (const char mark = next(); mark != '\0') {
        expected.error = markError(mark, point, exponentWritten, decimals, currencyRange, expected.value);
    }
    return expected;
}

Expected reference(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isSpaceTabLineFeed(text[start])) ++start;
    // The 255 characters are counted after the leading blanks; what follows them, even a mark, has
    // no effect.
    const std::string_view look = text.substr(start, 255);
    if (!look.empty() && look.front() == '&') return ampersand(look);
    return decimal(look);
}

// Compares the bits, so that 0 and -0 differ.
bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Expected expected = reference(text);

    int error = 0;
    double value = 0.0;
    try {
        value = sinedd::textToNumber(text);
    } catch (const sinedd::RunError& raised) {
        error = raised.number;
    } catch (...) {
        unitsFail("textToNumber(%s) threw something other than an error number", visibleBytes(text).c_str());
    }
    if (error != 0 && error != 6 && error != 13) {
        unitsFail("textToNumber(%s) raised %d", visibleBytes(text).c_str(), error);
    }
    if (error == 0 && (!std::isfinite(value) || std::fabs(value) >= DBL_MAX)) {
        unitsFail("textToNumber(%s) gave %a, beyond the doubles it may give", visibleBytes(text).c_str(), value);
    }
    if (error == 0 && value == 0.0 && std::signbit(value)) {
        unitsFail("textToNumber(%s) gave a negative zero", visibleBytes(text).c_str());
    }
    // Even an open outcome has passed the checks above, and its value still goes on to
    // storeSingle.
    if (!expected.anyOutcome) {
        if (error != expected.error) {
            unitsFail("textToNumber(%s): error %d, expected %d", visibleBytes(text).c_str(), error, expected.error);
        }
        if (error == 0 && !sameDouble(value, expected.value)) {
            unitsFail("textToNumber(%s) = %.17g (%a), expected %.17g (%a)", visibleBytes(text).c_str(), value, value,
                      expected.value, expected.value);
        }
    }
    if (error != 0) return 0;

    // The caller's store: the nearest single, or 6 beyond the singles' range.
    const bool fits = std::fabs(value) < 0x1.ffffffp127;
    try {
        const float single = sinedd::storeSingle(value);
        if (!fits) unitsFail("storeSingle(%a) gave %a instead of raising 6", value, static_cast<double>(single));
        // Reached when the value fits, as unitsFail does not return. The limit lies halfway
        // between the largest single, 0x1.fffffep127, and 2^128, so below it the cast stays
        // finite.
        const float nearest = static_cast<float>(value);
        if (std::memcmp(&single, &nearest, sizeof single) != 0) {
            unitsFail("storeSingle(%a) gave %a, not the nearest single %a", value, static_cast<double>(single),
                      static_cast<double>(nearest));
        }
    } catch (const sinedd::RunError& raised) {
        // Raising is right just for a value that does not fit, and then with 6.
        if (fits || raised.number != 6) unitsFail("storeSingle(%a) raised %d", value, raised.number);
    }
    return 0;
}
